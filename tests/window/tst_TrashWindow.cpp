// The Trash in the real window: F8 on a file of the Recycle Bin view deletes it for good, after the
// question, and its record goes with it; the Trash holds nothing new. F6 from the other pane into
// the Recycle Bin view sends the file to the Trash with its record, which other Trash programs read.

#include "support/KVDesktop.h"
#include "support/KVTestWait.h"

#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

#include <optional>

class tst_TrashWindow : public QObject
{
    Q_OBJECT
private slots:
    void trashKeyInTheTrashDeletesForGood();
    void moveIntoTheTrashViewSendsIt_data();
    void moveIntoTheTrashViewSendsIt();
};

void tst_TrashWindow::trashKeyInTheTrashDeletesForGood()
{
    TKVDesktop d;
    QVERIFY2(d.Start(), qPrintable(d.Error()));
    const QString docs = d.Home() + QStringLiteral("/docs");
    const QString trash = d.Home() + QStringLiteral("/.local/share/Trash");
    const QString record = trash + QStringLiteral("/info/old.txt.trashinfo");
    QVERIFY(TKVDesktop::MakeFile(docs + QStringLiteral("/keep.txt"), "keep"));
    QVERIFY(TKVDesktop::MakeFile(trash + QStringLiteral("/files/old.txt"), "old"));
    QVERIFY(
        TKVDesktop::MakeFile(record, "[Trash Info]\nPath=" + QFile::encodeName(docs).toPercentEncoding("/") +
                                         "/old.txt\nDeletionDate=2026-01-02T03:04:05\n"));
    QVERIFY2(d.ParkPointer() && d.StartProgram({docs}), qPrintable(d.Error()));

    // Ctrl+B shows the Trash's files in the pane; the cursor goes to the entry below "..": old.txt.
    const TKVDesktop::TWindow main = d.MainWindow();
    const QImage before = d.GrabStill(main.Geometry);
    QVERIFY2(d.Key(QStringLiteral("ctrl+b")) && !d.GrabChanged(main.Geometry, before).isNull(),
             qPrintable(d.Error()));
    const QImage listed = d.GrabStill(main.Geometry);
    QVERIFY2(d.Key(QStringLiteral("Home Down")) && !d.GrabChanged(main.Geometry, listed).isNull(),
             qPrintable(d.Error()));

    // F8, the trash key: the question, answered Yes.
    QVERIFY2(d.Key(QStringLiteral("F8")) && d.WaitWindow(QStringLiteral("^Delete$")), qPrintable(d.Error()));
    QVERIFY2(d.Key(QStringLiteral("alt+y")) && d.WaitGone(QStringLiteral("^Delete$")), qPrintable(d.Error()));
    const QString again = trash + QStringLiteral("/files/old (2).txt");
    QVERIFY2(d.WaitFor(
                 [&] {
                     return !QFileInfo::exists(trash + QStringLiteral("/files/old.txt")) &&
                            (!QFileInfo::exists(record) || QFileInfo::exists(again));
                 },
                 QStringLiteral("old.txt gone from the Trash")),
             qPrintable(d.Error()));

    // Gone for good with its record: nothing was sent into the Trash.
    const auto entries = [](const QString &Folder) {
        return QDir(Folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    };
    QCOMPARE(entries(trash + QStringLiteral("/files")), QStringList());
    QCOMPARE(entries(trash + QStringLiteral("/info")), QStringList());
    QVERIFY(QFileInfo::exists(docs + QStringLiteral("/keep.txt")));
    QVERIFY2(d.Clean(), qPrintable(d.Error()));
}

void tst_TrashWindow::moveIntoTheTrashViewSendsIt_data()
{
    QTest::addColumn<int>("scale");
    QTest::newRow("1x") << 1;
    QTest::newRow("2x") << 2;
}

// What a Trash program of the desktop lists, run in the program's home; nothing (with Why) when the
// program is not installed or cannot read the Trash here.
std::optional<QString> listedBy(const QString &Program, const QStringList &Arguments, const QString &Home,
                                QString *Why)
{
    if (QStandardPaths::findExecutable(Program).isEmpty()) {
        *Why += Program + QStringLiteral(" is not installed; ");
        return std::nullopt;
    }
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), Home);
    env.insert(QStringLiteral("XDG_DATA_HOME"), Home + QStringLiteral("/.local/share"));
    p.setProcessEnvironment(env);
    p.start(Program, Arguments);
    if (!KVWaitForProcess(p)) p.kill();
    // gio reads the Trash through the desktop's file system service, which may be missing.
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        *Why += Program + QStringLiteral(": ") + QString::fromUtf8(p.readAllStandardError()).trimmed() +
                QStringLiteral("; ");
        return std::nullopt;
    }
    return QString::fromUtf8(p.readAllStandardOutput());
}

void tst_TrashWindow::moveIntoTheTrashViewSendsIt()
{
    QFETCH(int, scale);
    TKVDesktop d;
    QVERIFY2(d.Start(scale), qPrintable(d.Error()));
    const QString docs = d.Home() + QStringLiteral("/docs");
    const QString trash = d.Home() + QStringLiteral("/.local/share/Trash");
    QVERIFY(TKVDesktop::MakeFile(docs + QStringLiteral("/moved-in.txt"), "moved in"));
    QVERIFY2(d.ParkPointer() && d.StartProgram({docs, docs}), qPrintable(d.Error()));

    // Ctrl+B in the right pane shows the Trash's files there; the left pane keeps the file.
    const TKVDesktop::TWindow main = d.MainWindow();
    const QRect area = main.Geometry;
    const QPoint right(area.width() * 3 / 4, area.height() / 2), left(area.width() / 4, area.height() / 2);
    QVERIFY2(d.Click(main, right), qPrintable(d.Error()));
    const QImage before = d.GrabStill(area);
    QVERIFY2(d.Key(QStringLiteral("ctrl+b")) && !d.GrabChanged(area, before).isNull(), qPrintable(d.Error()));
    QVERIFY2(d.Click(main, left), qPrintable(d.Error()));
    const QImage listed = d.GrabStill(area);
    QVERIFY2(d.Key(QStringLiteral("Home Down")) && !d.GrabChanged(area, listed).isNull(),
             qPrintable(d.Error()));

    // F6: the chooser offers the view's folder; Enter takes it, and the Trash's own question follows.
    QVERIFY2(d.Key(QStringLiteral("F6")) && d.WaitWindow(QStringLiteral("^Move")) &&
                 d.Key(QStringLiteral("Return")),
             qPrintable(d.Error()));
    TKVDesktop::TWindow question;
    QVERIFY2(d.WaitWindow(QStringLiteral("^Delete$"), &question), qPrintable(d.Error()));
    QVERIFY2(!d.GrabDrawn(question.Geometry).isNull(), qPrintable(d.Error()));
    d.Shot(QStringLiteral("trash-question"));
    QVERIFY2(d.Key(QStringLiteral("alt+y")) && d.WaitGone(QStringLiteral("^Delete$")), qPrintable(d.Error()));
    const QString record = trash + QStringLiteral("/info/moved-in.txt.trashinfo");
    QVERIFY2(
        d.WaitFor([&] { return QFileInfo::exists(record) && !QFileInfo::exists(docs + "/moved-in.txt"); },
                  QStringLiteral("moved-in.txt sent to the Trash")),
        qPrintable(d.Error()));
    QVERIFY2(d.WaitFile(trash + QStringLiteral("/files/moved-in.txt")), qPrintable(d.Error()));
    d.Shot(QStringLiteral("trash-view"));

    // The record names where it was, as the Trash command writes it.
    QFile info(record);
    QVERIFY(info.open(QIODevice::ReadOnly));
    const QByteArray text = info.readAll();
    QVERIFY2(text.startsWith(
                 "[Trash Info]\nPath=" + QFile::encodeName(docs + "/moved-in.txt").toPercentEncoding("/") +
                 "\nDeletionDate="),
             text.constData());
    QVERIFY2(d.Clean(), qPrintable(d.Error()));
    // What the desktop's Trash programs list, where they are installed.
    QString why;
    const QString place = docs + QStringLiteral("/moved-in.txt");
    int read = 0;
    if (const auto listed = listedBy(QStringLiteral("trash-list"), {}, d.Home(), &why)) {
        QVERIFY2(listed->contains(QStringLiteral(" ") + place), qPrintable(*listed));
        ++read;
    }
    const QStringList gioList{QStringLiteral("trash"), QStringLiteral("--list")};
    if (const auto listed = listedBy(QStringLiteral("gio"), gioList, d.Home(), &why)) {
        QVERIFY2(listed->contains(place), qPrintable(*listed));
        ++read;
    }
    if (read == 0) QSKIP(qPrintable(QStringLiteral("nothing read the Trash back: ") + why));
    if (!why.isEmpty()) qInfo("not read back by %s", qPrintable(why));
}

QTEST_MAIN(tst_TrashWindow)
#include "tst_TrashWindow.moc"
