/*
 * Tests the dialog that asks what to do when a copied file or folder already exists at its target.
 * It covers the answer code each button gives, which buttons are enabled for each pairing of
 * paths, the colouring and text of the two info lines, and how the dialog lays itself out. It also
 * checks the path helper and the asker entry point, which builds the dialog from a request whose
 * remote side carries its own size and time. initTestCase writes the shared files into FDir first,
 * and every test reads them through P.
 */
#include "controls/KVLabel.h"
#include "controls/KVPaintPanel.h"
#include "core/KVAsker.h"
#include "operations/KVOperationTypes.h"
#include "operations/formFileExists.h"
#include "support/KVTestFiles.h"
#include "support/KVTestModal.h"
#include "support/KVTestShots.h"
#include "support/KVTestWait.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>

using namespace Korvabine;

namespace {
// Saves screenshots of a widget when the running test has failed. Declared after the dialog it
// watches, it is destroyed first, so W still points at a live widget when the shots are taken.
struct TShotsOnFailure
{
    QWidget *W;
    QString Name;
    ~TShotsOnFailure()
    {
        if (QTest::currentTestFailed()) KVSaveShotsAtRatios(W, Name);
    }
};
} // namespace

class tst_formFileExists : public QObject
{
    Q_OBJECT
private slots:
    // Runs once before every row of every test; the locale it sets is what the "1,234,567" checks
    // rely on.
    void initTestCase();
    void answerBits_data();
    void answerBits();
    void enablingRules_data();
    void enablingRules();
    void newerSideColouredAndSizeText();
    void longNamesShortened();
    void infoLinesReadWhole_data();
    void infoLinesReadWhole();
    void pathRemoveFileSpec_data();
    void pathRemoveFileSpec();
    void askerRunsTheDialog();
    void remoteSideFromRequest_data();
    void remoteSideFromRequest();
    void zeroTimeIsUnknown();
    void pictures();

private:
    // One temporary folder for the whole run, removed with the test object; the tests only read
    // the files in it or add new ones beside them.
    QTemporaryDir FDir;
    // Joins a relative name onto the temporary folder, e.g. "old/f.txt" becomes "<tmp>/old/f.txt".
    QString P(const QString &Rel) const { return FDir.path() + '/' + Rel; }
};

void tst_formFileExists::initTestCase()
{
    // Fixes thousands separators and long date names, so text checks do not depend on the
    // machine's locale.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    KVWriteTestFile(P("old/f.txt"), "old", 1614592800);       // 2021-03-01 10:00 UTC
    // The same name in another folder with a later time and a longer content, so this file is the
    // newer and larger side.
    KVWriteTestFile(P("new/f.txt"), "incoming!", 1614679200); // a day later
    // Makes tree, tree/sub and tree/sub/tree, giving folders that nest inside a folder of the same
    // name.
    QDir().mkpath(P("tree/sub/tree"));
}

void tst_formFileExists::answerBits_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("all");
    QTest::addColumn<int>("answer");
    // The three ways of leaving without a choice all expect 0x80, the only code the last check
    // pairs with Rejected; the skip-with-all code also comes back from the asker in
    // askerRunsTheDialog.
    QTest::newRow("skip, all") << "btnSkip" << true << 0x22;
    QTest::newRow("overwrite") << "btnOverwrite" << false << 0x04;
    QTest::newRow("newer") << "btnOverNewer" << false << 0x08;
    QTest::newRow("rename, all") << "btnRename" << true << 0x12;
    QTest::newRow("cancel ignores all") << "btnAbort" << true << 0x80;
    QTest::newRow("escape ignores all") << "escape" << true << 0x80;
    QTest::newRow("title bar close") << "close" << false << 0x80;
}

void tst_formFileExists::answerBits()
{
    QFETCH(QString, button);
    QFETCH(bool, all);
    QFETCH(int, answer);
    TfFileExists dialog;
    TShotsOnFailure shot{&dialog, "answerBits"};
    dialog.Init(P("old/f.txt"), P("new/f.txt"));
    dialog.show();
    // Set after show and before the click, so the click reads the box's final state.
    dialog.chkApplyAll->setChecked(all);
    if (button == "escape")
        QTest::keyClick(&dialog, Qt::Key_Escape);
    else if (button == "close")
        dialog.close();
    else
        dialog.findChild<QPushButton *>(button)->click();
    QCOMPARE(dialog.FAnswer, answer);
    // Whatever way it was answered, the dialog is closed by the time the call returns.
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), answer == 0x80 ? int(QDialog::Rejected) : int(QDialog::Accepted));
}

void tst_formFileExists::enablingRules_data()
{
    QTest::addColumn<QString>("existing");
    QTest::addColumn<QString>("incoming");
    QTest::addColumn<bool>("folder");
    QTest::addColumn<bool>("overwrite");
    QTest::addColumn<bool>("newerOrReplace");
    // Each row gives the expected enabled state of Overwrite (Merge for folders) and of Overwrite
    // Newer (Replace for folders). Rename, Skip and Abort stay on in every row.
    QTest::newRow("different files") << "old/f.txt"
                                     << "new/f.txt" << false << true << true;
    QTest::newRow("file onto itself") << "old/f.txt"
                                      << "old/f.txt" << false << false << false;
    QTest::newRow("folder onto itself") << "tree"
                                        << "tree" << true << false << false;
    // A target nested in the source turns off both choices; the reverse case below keeps Merge on
    // and turns off only Replace.
    QTest::newRow("target inside source") << "tree/sub/tree"
                                          << "tree" << true << false << false;
    QTest::newRow("source inside target") << "tree"
                                          << "tree/sub/tree" << true << true << false;
    QTest::newRow("unrelated folders") << "tree/sub"
                                       << "new" << true << true << true;
}

void tst_formFileExists::enablingRules()
{
    QFETCH(QString, existing);
    QFETCH(QString, incoming);
    QFETCH(bool, folder);
    QFETCH(bool, overwrite);
    QFETCH(bool, newerOrReplace);
    TfFileExists dialog;
    TShotsOnFailure shot{&dialog, "enablingRules"};
    // Shows Replace rather than Overwrite Newer for folder rows, as the asker does for a folder
    // request in askerRunsTheDialog.
    dialog.btnOverNewer->setVisible(!folder);
    dialog.btnReplace->setVisible(folder);
    dialog.Init(P(existing), P(incoming));
    QCOMPARE(dialog.btnOverwrite->isEnabled(), overwrite);
    QCOMPARE((folder ? dialog.btnReplace : dialog.btnOverNewer)->isEnabled(), newerOrReplace);
    QVERIFY(dialog.btnRename->isEnabled() && dialog.btnSkip->isEnabled() && dialog.btnAbort->isEnabled());
    // isVisibleTo is relative to the dialog, so this works although the dialog is never shown
    // here.
    QVERIFY(!dialog.btnResume->isVisibleTo(&dialog));
    QCOMPARE(dialog.btnOverwrite->text(), folder ? QStringLiteral("Mer&ge") : QStringLiteral("Over&write"));
}

void tst_formFileExists::newerSideColouredAndSizeText()
{
    TfFileExists dialog;
    dialog.Init(P("old/f.txt"), P("new/f.txt"));
    // The incoming file is the newer one, so only its caption opens with a colour tag.
    QVERIFY(dialog.lNewFile->Caption().startsWith("<c0000FF>"));
    QVERIFY(!dialog.lOrgFile->Caption().contains("<c"));
    // The label elides a long folder in the middle; its tooltip keeps it whole.
    QCOMPARE(dialog.lOrgDir->toolTip(), P("old/"));
    QVERIFY(dialog.lOrgDir->text().endsWith("old/"));
    QCOMPARE(dialog.lFileName->text(), QStringLiteral("f.txt"));

    TfeFileInfo info;
    info.Size = 1234567;
    // With the en_US default, 1234567 is printed as 1,234,567 inside bold tags.
    QVERIFY(GetFileInfoStr(&info).startsWith("<b>1,234,567</b> bytes ( "));
    // Folders carry no times, so neither side is coloured.
    TfFileExists folders;
    folders.btnReplace->setVisible(true);
    folders.Init(P("tree"), P("new"));
    QVERIFY(!folders.lOrgFile->Caption().contains("<c") && !folders.lNewFile->Caption().contains("<c"));
}

void tst_formFileExists::longNamesShortened()
{
    // left(200) keeps only 'n' characters, so the file written and opened is named with 200 n's
    // followed by ".txt".
    const QString name = QString(300, 'n') + QStringLiteral("<b>.txt");
    KVWriteTestFile(P("long/") + name.left(200) + ".txt", "x");
    TfFileExists dialog;
    dialog.Init(P("long/") + name.left(200) + ".txt", P("new/f.txt"));
    // U+2026 is the ellipsis, so the shown name was shortened and still fits the label's width.
    QVERIFY(dialog.lFileName->text().contains(QChar(0x2026)));
    QVERIFY(dialog.lFileName->fontMetrics().horizontalAdvance(dialog.lFileName->text()) <=
            dialog.lFileName->width());
    // Markup in a folder path is shown as text.
    QDir().mkpath(P("a<b>c"));
    TfFileExists folders;
    folders.btnReplace->setVisible(true);
    folders.Init(P("a<b>c"), P("tree"));
    QVERIFY(!folders.lOrgFile->Caption().contains("<b>"));
}

void tst_formFileExists::infoLinesReadWhole_data()
{
    QTest::addColumn<qreal>("ratio");
    QTest::addColumn<QString>("locale");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QDateTime>("time");
    QTest::addColumn<bool>("grows");
    const QDateTime shortDate(QDate(2023, 5, 1), QTime(1, 0));
    const QDateTime longDate(QDate(2026, 9, 30), QTime(12, 0));
    // Each of the three cases runs at pixel ratio 1 and 2. A twelve-byte size with the short date
    // keeps the dialog at its own size, while ten-digit sizes with the long date make it grow in
    // en_GB and pt_BR.
    for (const qreal ratio : {1.0, 2.0}) {
        const QString at = QStringLiteral(" at %1x").arg(ratio);
        QTest::addRow("short texts keep the dialog's size%s", qPrintable(at))
            << ratio << "en_US" << qint64(12) << shortDate << false;
        QTest::addRow("ten digits, long weekday and month%s", qPrintable(at))
            << ratio << "en_GB" << qint64(1234567890) << longDate << true;
        QTest::addRow("a language with longer names%s", qPrintable(at))
            << ratio << "pt_BR" << qint64(9876543210) << longDate << true;
    }
}

// The size and time lines, on which Overwrite and Overwrite Newer are decided, are drawn whole:
// the dialog grows for them, keeps its buttons along its right edge, and is never smaller than its
// own size.
void tst_formFileExists::infoLinesReadWhole()
{
    QFETCH(qreal, ratio);
    QFETCH(QString, locale);
    QFETCH(qint64, size);
    QFETCH(QDateTime, time);
    QFETCH(bool, grows);
    QLocale::setDefault(QLocale(locale));
    // Puts the en_US default back on every way out of the test, including QSKIP and a failed
    // check, so later tests see what initTestCase set.
    struct TLocaleBack
    {
        ~TLocaleBack() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    } back;
    TfFileExists dialog;
    // Placing the dialog on a screen of this ratio can fail, and then the row is skipped.
    if (!KVPlaceAtRatio(&dialog, ratio)) QSKIP("no screen at this pixel ratio");
    TfeFileInfo existing, incoming;
    existing.Path = P("old/f.txt");
    existing.Size = size;
    existing.WriteTime = KVFileTime::FromUnix(time.toSecsSinceEpoch());
    existing.LocalTime = time;
    // Incoming starts as a copy of existing and then differs in path, size and time; for a size of
    // 12 it gets 12*7+3 = 87.
    incoming = existing;
    incoming.Path = P("new/f.txt");
    incoming.Size = size * 7 + 3;
    incoming.WriteTime += 10000000;
    incoming.LocalTime = time.addSecs(1);
    // Taking the info structs directly means size and time come from here, not from the files on
    // disk.
    dialog.Init(&existing, &incoming);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog, KVTestStallMs));
    TKVShotOnFailure shot(&dialog, QStringLiteral("infoLines"));

    for (TKVLabel *line : {dialog.lOrgFile, dialog.lNewFile}) {
        // Both lines must show the full long-format date of the current locale.
        QVERIFY2(line->Caption().contains(QLocale().toString(time.date(), QLocale::LongFormat)),
                 qPrintable(line->Caption()));
        QVERIFY(line->width() >= line->GetTextWidth());
        // Each line must end at least 6 pixels inside the panel's right edge.
        QVERIFY2(dialog.Panel1->rect().adjusted(0, 0, -6, 0).contains(line->geometry()),
                 qPrintable(QStringLiteral("%1 ends at %2 in a panel %3 wide")
                                .arg(line->objectName())
                                .arg(line->geometry().right())
                                .arg(dialog.Panel1->width())));
    }
    // What is drawn: no text reaches the panel's right edge.
    const QImage panel = dialog.Panel1->grab().toImage();
    // Margins scale with the ratio: at 2x the scan covers columns width-16 to width-4 and skips 8
    // rows at top and bottom. Any pixel with grey at or below 215 counts as ink.
    const int d = int(ratio);
    for (int y = 4 * d; y < panel.height() - 4 * d; ++y)
        for (int x = panel.width() - 8 * d; x < panel.width() - 2 * d; ++x)
            if (qGray(panel.pixel(x, y)) <= 215)
                QFAIL(qPrintable(QStringLiteral("ink at %1,%2").arg(x).arg(y)));
    for (QPushButton *b :
         {dialog.btnOverwrite, dialog.btnSkip, dialog.btnOverNewer, dialog.btnRename, dialog.btnAbort}) {
        // Every button keeps its right edge 13 pixels from the dialog's right edge and sits wholly
        // right of the panel.
        QCOMPARE(b->geometry().right(), dialog.width() - 13);
        QVERIFY(b->geometry().left() > dialog.Panel1->geometry().right());
    }
    // The height never changes; only the width may grow beyond 545, and it grows exactly in the
    // rows marked to grow.
    QCOMPARE(dialog.height(), 253);
    QVERIFY(dialog.width() >= 545);
    QCOMPARE(dialog.width() > 545, grows);
}

void tst_formFileExists::pathRemoveFileSpec_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("result");
    QTest::addColumn<bool>("cut");
    // Cutting keeps the trailing separator: "/a/b/c.txt" becomes "/a/b/", and "/a/b/" drops its
    // last folder to "/a/". A name with no separator, or an empty string, is left alone and
    // returns false.
    QTest::newRow("file") << "/a/b/c.txt"
                          << "/a/b/" << true;
    QTest::newRow("trailing separator") << "/a/b/"
                                        << "/a/" << true;
    QTest::newRow("bare name") << "name.txt"
                               << "name.txt" << false;
    QTest::newRow("root file") << "/x"
                               << "/" << true;
    QTest::newRow("empty") << ""
                           << "" << false;
}

void tst_formFileExists::pathRemoveFileSpec()
{
    QFETCH(QString, path);
    QFETCH(QString, result);
    QFETCH(bool, cut);
    // The helper edits path in place and returns whether it removed anything.
    QCOMPARE(KVPathRemoveFileSpec(path), cut);
    QCOMPARE(path, result);
}

void tst_formFileExists::askerRunsTheDialog()
{
    TKVAskRequest request;
    request.Kind = TKVAskKind::FileExists;
    request.Source = P("tree");
    // A target inside the source, so the folder dialog must offer Replace but keep it disabled, as
    // in enablingRules.
    request.Target = P("tree/sub/tree");
    request.Data.insert("folder", true);
    // Runs once the asker's dialog becomes modal; a failed QVERIFY inside only returns from the
    // lambda.
    KVWhenModal([](QWidget *W) {
        auto *d = qobject_cast<TfFileExists *>(W);
        QVERIFY(d);
        QVERIFY(d->btnReplace->isVisible() && !d->btnOverNewer->isVisible());
        QVERIFY(!d->btnReplace->isEnabled());
        d->chkApplyAll->setChecked(true);
        d->btnSkip->click();
    });
    // The answer must carry the same code the dialog gave for Skip with Apply to all in
    // answerBits.
    const TKVAskAnswer answer = KVAskFileExists(nullptr, request);
    QCOMPARE(answer.Code, 0x22);
    QVERIFY(answer.ApplyToAll);
}

void tst_formFileExists::remoteSideFromRequest_data()
{
    QTest::addColumn<bool>("upload");
    QTest::addColumn<qint64>("remoteTime"); // 0: the server gave none
    QTest::addColumn<bool>("newerOffered");
    // Rows with 0 stand for a server that sent no time; only a known time on an upload may offer
    // Overwrite Newer.
    const qint64 known = KVFileTime::FromUnix(1500000000);
    QTest::newRow("upload, time known") << true << known << true;
    QTest::newRow("upload, no time") << true << qint64(0) << false;
    QTest::newRow("download, no time") << false << qint64(0) << false;
}

void tst_formFileExists::remoteSideFromRequest()
{
    QFETCH(bool, upload);
    QFETCH(qint64, remoteTime);
    QFETCH(bool, newerOffered);
    // The server's side lives on a server: its size and time come with the question, not from the disk.
    const QString remote = QStringLiteral("/no/such/local/folder/f.txt");
    TKVAskRequest request;
    request.Kind = TKVAskKind::FileExists;
    request.Source = upload ? P("new/f.txt") : remote;
    request.Target = upload ? remote : P("old/f.txt");
    request.Data.insert("remote", true);
    // On an upload the remote file is the existing side, on a download the incoming one, so the
    // keys follow the direction.
    request.Data.insert(upload ? "existingSize" : "incomingSize", qint64(1234567));
    request.Data.insert(upload ? "existingTime" : "incomingTime", remoteTime);
    QString shown, other;
    // Starts opposite to the expected value, so the check fails if the dialog never appeared.
    bool offered = !newerOffered;
    KVWhenModal([&](QWidget *W) {
        auto *d = qobject_cast<TfFileExists *>(W);
        QVERIFY(d);
        shown = (upload ? d->lOrgFile : d->lNewFile)->Caption();
        other = (upload ? d->lNewFile : d->lOrgFile)->Caption();
        offered = d->btnOverNewer->isEnabled();
        d->btnSkip->click();
    });
    KVAskFileExists(nullptr, request);
    // The remote size from the request is shown formatted, although that path does not exist on
    // disk.
    QVERIFY2(shown.contains("1,234,567"), qPrintable(shown));
    // A time the server did not give is said to be unknown, and which side is newer is not guessed.
    QCOMPARE(shown.contains("( unknown )"), remoteTime == 0);
    QCOMPARE(offered, newerOffered);
    if (remoteTime == 0) QVERIFY(!shown.contains("<c") && !other.contains("<c"));
}

// A file dated at the zero of the file-time clock (1601-01-01 UTC) has a time the program counts as
// unknown: it is said to be unknown, as Overwrite Newer already treats it, never shown as a date.
void tst_formFileExists::zeroTimeIsUnknown()
{
    // The file is made under /dev/shm; if that folder cannot be used, the test is skipped.
    QTemporaryDir shm(QStringLiteral("/dev/shm/kvtest-XXXXXX"));
    const QString zero = shm.filePath("f.txt");
    if (shm.isValid()) KVWriteTestFile(zero, "zero");
    // UTIME_OMIT leaves the access time alone. The modification time is set to minus
    // UnixEpochSeconds, the Unix time that stat must then report.
    const timespec times[2] = {{0, UTIME_OMIT}, {-KVFileTime::UnixEpochSeconds, 0}};
    struct stat st = {};
    // Skips unless the file system stored exactly that negative time.
    if (!shm.isValid() || ::utimensat(AT_FDCWD, QFile::encodeName(zero).constData(), times, 0) != 0 ||
        ::stat(QFile::encodeName(zero).constData(), &st) != 0 || st.st_mtime != -KVFileTime::UnixEpochSeconds)
        QSKIP("no file system here keeps a date of 1601");
    TfFileExists dialog;
    dialog.Init(P("old/f.txt"), zero);
    const QString shown = dialog.lNewFile->Caption();
    QVERIFY2(shown.contains("( unknown )") && !shown.contains("1601"), qPrintable(shown));
    // An unknown time turns off Overwrite Newer and leaves both sides uncoloured.
    QVERIFY(!dialog.btnOverNewer->isEnabled());
    QVERIFY(!shown.contains("<c") && !dialog.lOrgFile->Caption().contains("<c"));
}

void tst_formFileExists::pictures()
{
    TfFileExists dialog;
    dialog.Init(P("old/f.txt"), P("new/f.txt"));
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog, KVTestStallMs));
    QStringList files;
    // Saving must succeed and yield two non-empty files.
    QVERIFY(!KVSaveShotsAtRatios(&dialog, "fileExists", &files).isNull());
    QCOMPARE(files.size(), 2);
    for (const QString &file : files)
        QVERIFY2(QFileInfo(file).size() > 0, qPrintable(file));
}

// Builds the application and runs the slots in declaration order; the moc include is needed
// because the Q_OBJECT class lives in this .cpp.
QTEST_MAIN(tst_formFileExists)
#include "tst_formFileExists.moc"
