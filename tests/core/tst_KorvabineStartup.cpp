#include "core/KorvabineStartup.h"
#include "core/formMessage.h"
#include "support/KVTestFiles.h"
#include "support/KVTestModal.h"

#include <QApplication>
#include <QMessageBox>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

using namespace Korvabine;

namespace {
int modeOf(const QString &Path)
{
    struct stat st
    {
    };
    return ::lstat(QFile::encodeName(Path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

// Sets an environment variable for one scope.
struct TEnv
{
    TEnv(const char *Name, const QByteArray &Value)
        : FName(Name), FOld(qgetenv(Name)), FHad(qEnvironmentVariableIsSet(Name))
    {
        if (Value.isNull())
            qunsetenv(Name);
        else
            qputenv(Name, Value);
    }
    ~TEnv()
    {
        if (FHad)
            qputenv(FName, FOld);
        else
            qunsetenv(FName);
    }
    const char *FName;
    QByteArray FOld;
    bool FHad;
};
} // namespace

class tst_KorvabineStartup : public QObject
{
    Q_OBJECT
private slots:
    void copyDefaultsKeepsExisting();
    void macros_data();
    void macros();
    void scratchFolder();
    void scratchFolderRefusals_data();
    void scratchFolderRefusals();
    void specialFolders();
    void userDirChoice();
    void programOrder();
};

void tst_KorvabineStartup::copyDefaultsKeepsExisting()
{
    QTemporaryDir src, dst;
    for (const char *name :
         {"korvabine.col", "korvabine.ini", "toolbar.xml", "treeexcludes.ini", "other.txt"})
        KVWriteTestFile(src.filePath(name), QByteArray("default ") + name);
    KVWriteTestFile(dst.filePath("korvabine.ini"), "mine");
    QVERIFY(QFile::link("/nonexistent/target", dst.filePath("toolbar.xml"))); // a dangling link is kept too

    CopyDefaultSettingFiles(src.path(), dst.path());
    QCOMPARE(KVReadTestFile(dst.filePath("korvabine.ini")), QByteArray("mine"));
    QCOMPARE(KVReadTestFile(dst.filePath("korvabine.col")), QByteArray("default korvabine.col"));
    QCOMPARE(KVReadTestFile(dst.filePath("treeexcludes.ini")), QByteArray("default treeexcludes.ini"));
    QVERIFY(QFileInfo(dst.filePath("toolbar.xml")).isSymLink());
    QVERIFY(!QFile::exists(dst.filePath("other.txt")));

    // A missing source file is passed over; the others still come.
    QTemporaryDir partial, into;
    KVWriteTestFile(partial.filePath("treeexcludes.ini"), "x");
    CopyDefaultSettingFiles(partial.path(), into.path());
    QCOMPARE(QDir(into.path()).entryList(QDir::Files), QStringList{"treeexcludes.ini"});

    // The shipped defaults are there beside the program.
    QTemporaryDir fresh;
    CopyDefaultSettingFiles(QDir(KV_PROGRAM_DIR).filePath("default"), fresh.path());
    QVERIFY(QFile::exists(fresh.filePath("korvabine.ini")));
}

void tst_KorvabineStartup::macros_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expanded");
    QTest::newRow("drive") << "$(PROGRAMDRIVE)tools"
                           << "/opt/tools";
    QTest::newRow("dir") << "$(PROGRAMDIR)/pics"
                         << "/opt/apps/fm/pics";
    QTest::newRow("lower case stays") << "$(programdir)/x"
                                      << "$(programdir)/x";
    QTest::newRow("both, twice") << "$(PROGRAMDIR);$(PROGRAMDRIVE);$(PROGRAMDIR)"
                                 << "/opt/apps/fm;/opt/;/opt/apps/fm";
    QTest::newRow("no macro") << "/home/u"
                              << "/home/u";
}

void tst_KorvabineStartup::macros()
{
    QFETCH(QString, text);
    QFETCH(QString, expanded);
    QCOMPARE(ReplaceMacroStr(text, "/opt/apps/fm", "/opt/"), expanded);

    // The real program folder and the mount point holding it, which always ends in "/".
    const QString dir = ReplaceMacroStr("$(PROGRAMDIR)");
    QCOMPARE(QFileInfo(dir).canonicalFilePath(), QFileInfo(KVProgramDir()).canonicalFilePath());
    const QString root = ReplaceMacroStr("$(PROGRAMDRIVE)");
    QVERIFY(root.startsWith('/') && root.endsWith('/'));
    QVERIFY(dir.startsWith(root) || root == dir + '/');
}

void tst_KorvabineStartup::scratchFolder()
{
    QTemporaryDir runtime, cache;
    ::chmod(QFile::encodeName(runtime.path()).constData(), 0700);
    {
        TEnv r("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
        const QString first = GetTempDirForProgram();
        QCOMPARE(first, runtime.filePath("korvabine"));
        QCOMPARE(modeOf(first), 0700);
        KVWriteTestFile(first + "/kept", "x");
        QCOMPARE(GetTempDirForProgram(), first); // same folder, not made anew
        QVERIFY(QFile::exists(first + "/kept"));
    }
    // Without a runtime folder (or a relative one) the user's cache holds it.
    for (const QByteArray &value : {QByteArray(), QByteArray("relative/run")}) {
        TEnv r("XDG_RUNTIME_DIR", value);
        TEnv c("XDG_CACHE_HOME", cache.path().toLocal8Bit());
        const QString path = GetTempDirForProgram();
        QCOMPARE(path, cache.filePath("korvabine/tmp"));
        QCOMPARE(modeOf(path), 0700);
    }
}

void tst_KorvabineStartup::scratchFolderRefusals_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("link to another folder") << "link";
    QTest::newRow("a file in the way") << "file";
    QTest::newRow("another user's folder") << "foreign";
    QTest::newRow("own folder open to all") << "wide";
}

void tst_KorvabineStartup::scratchFolderRefusals()
{
    QFETCH(QString, kind);
    QTemporaryDir runtime, cache, elsewhere;
    const QString place = runtime.filePath("korvabine");
    if (kind == "link") {
        QVERIFY(QFile::link(elsewhere.path(), place));
    } else if (kind == "file") {
        KVWriteTestFile(place, "x");
    } else if (kind == "foreign") {
        if (::geteuid() != 0) QSKIP("handing a folder to another user needs root");
        QVERIFY(QDir().mkdir(place));
        QCOMPARE(::chown(QFile::encodeName(place).constData(), 65534, 65534), 0);
    } else {
        QVERIFY(QDir().mkdir(place));
        ::chmod(QFile::encodeName(place).constData(), 0777);
    }
    QString why;
    const bool accepted = KVMakePrivateFolder(place, &why);
    if (kind == "wide") {
        // Our own folder is fine once it is closed to others again.
        QVERIFY(accepted);
        QCOMPARE(modeOf(place), 0700);
        return;
    }
    QVERIFY(!accepted);
    QVERIFY(!why.isEmpty());
    TEnv r("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    TEnv c("XDG_CACHE_HOME", cache.path().toLocal8Bit());
    QCOMPARE(GetTempDirForProgram(), cache.filePath("korvabine/tmp"));
    // With the fallback refused as well there is no scratch folder at all.
    QVERIFY(QDir(cache.filePath("korvabine/tmp")).removeRecursively());
    QVERIFY(QFile::link(elsewhere.path(), cache.filePath("korvabine/tmp")));
    QCOMPARE(GetTempDirForProgram(), QString());
}

void tst_KorvabineStartup::specialFolders()
{
    QTemporaryDir home;
    const QString pics = home.filePath("pics");
    QVERIFY(QDir().mkdir(pics));
    QVERIFY(QDir().mkdir(home.filePath("Desktop")));
    TEnv h("HOME", home.path().toLocal8Bit());
    TEnv cfg("XDG_CONFIG_HOME", home.filePath(".config").toLocal8Bit());

    KVSpecialFolderSetting = [&](TKVSpecialFolder F) {
        switch (F) {
        case sfPictures:
            return QString(pics);
        case sfMusic:
            return QString("$(PROGRAMDIR)");
        case sfDocuments:
            return QString(home.filePath("gone"));
        default:
            return QString();
        }
    };
    QCOMPARE(KVGetSpecialFolderPath(sfPictures), pics);
    QCOMPARE(KVGetSpecialFolderPath(sfMusic), KVProgramDir()); // macros expanded
    // A setting naming a missing folder falls back to the desktop's own, which is missing too.
    QCOMPARE(KVGetSpecialFolderPath(sfDocuments), QString());
    QVERIFY(QDir().mkdir(home.filePath("Documents")));
    QCOMPARE(KVGetSpecialFolderPath(sfDocuments), home.filePath("Documents"));
    QCOMPARE(KVGetSpecialFolderPath(sfDesktop), home.filePath("Desktop"));
    QCOMPARE(KVGetSpecialFolderPath(sfDownloads), QString());
    KVSpecialFolderSetting = nullptr;
    QCOMPARE(KVGetSpecialFolderPath(sfPictures), QString());

    QCOMPARE(KVSpecialFolderSettingKey(sfMusic), QString("path_musics"));
    QCOMPARE(KVSpecialFolderSettingKey(sfDesktop), QString());
}

void tst_KorvabineStartup::userDirChoice()
{
    QTemporaryDir program, config;
    const QString userdata = program.filePath("userdata");
    const QString roaming = config.filePath("korvabine");

    // /userdir: relative to the program folder, and it must exist.
    QVERIFY(QDir().mkdir(program.filePath("mine")));
    TKVUserDir r = KVChooseUserDir("mine", program.path(), config.path());
    QCOMPARE(r.Path, program.filePath("mine"));
    QVERIFY(!r.CopyDefaults);
    r = KVChooseUserDir("missing", program.path(), config.path());
    QVERIFY(r.Path.isEmpty());
    QVERIFY(r.Error.contains(program.filePath("missing")));

    // Nothing there yet: a new "userdata" beside a program in the user's own folder.
    r = KVChooseUserDir(QString(), program.path(), config.path());
    QCOMPARE(r.Path, userdata);
    QVERIFY(r.CopyDefaults);
    QVERIFY(QFileInfo(userdata).isDir());
    // An existing one is taken again, still to be completed with missing defaults.
    r = KVChooseUserDir(QString(), program.path(), config.path());
    QCOMPARE(r.Path, userdata);
    QVERIFY(r.CopyDefaults);

    // A configuration folder is used when there is no "userdata".
    QVERIFY(QDir(userdata).removeRecursively());
    QVERIFY(QDir().mkdir(roaming));
    r = KVChooseUserDir(QString(), program.path(), config.path());
    QCOMPARE(r.Path, roaming);
    QVERIFY(!r.CopyDefaults);

    // A program in a system folder never writes beside itself: a new configuration folder instead.
    QTemporaryDir config2;
    r = KVChooseUserDir(QString(), "/usr/bin", config2.path());
    QCOMPARE(r.Path, config2.filePath("korvabine"));
    QVERIFY(r.CopyDefaults);
    QVERIFY(!QFileInfo("/usr/bin/userdata").exists());
}

void tst_KorvabineStartup::programOrder()
{
    auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    QVERIFY(app);

    // Aborted start-up: the toast window is still made, the loop does not run, the answer is 0.
    bool loopRan = false;
    QTimer::singleShot(0, [&] { loopRan = true; });
    QCOMPARE(KVRunProgram(*app, [] { return true; }), 0);
    QVERIFY(!loopRan);
    QCOMPARE(app->applicationName(), QString("korvabine"));
    QVERIFY(!fMessage); // it lived for the run and is gone with it

    // A normal run: the loop runs until the main window ends it.
    bool toastDuringRun = false;
    QCOMPARE(KVRunProgram(*app,
                          [&] {
                              QTimer::singleShot(0, app, [&] {
                                  toastDuringRun = fMessage != nullptr;
                                  QCoreApplication::exit(0);
                              });
                              return false;
                          }),
             0);
    QVERIFY(toastDuringRun);

    // An exception from start-up is shown in an error box; the program still answers 0.
    QString shown;
    KVWhenModal([&](QWidget *W) {
        if (auto *box = qobject_cast<QMessageBox *>(W)) shown = box->text();
        W->close();
    });
    QCOMPARE(KVRunProgram(*app, []() -> bool { throw std::runtime_error("no screen"); }), 0);
    QCOMPARE(shown, QString("no screen"));
}

QTEST_MAIN(tst_KorvabineStartup)
#include "tst_KorvabineStartup.moc"
