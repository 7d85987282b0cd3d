/*
 * Qt Test cases that drive the main window's split, join and folder-compare commands against a
 * fixture's left and right folders. Each test starts a window from the fixture's arguments and
 * focuses an entry in the first pane. It queues an answer for the coming modal dialog with
 * KVWhenModal, then triggers the command by key, menu item or internal command name. Afterwards it
 * checks the files on disk, the window's state and the split outcome kept in Split().FLastOutcome.
 * Data-driven rows cover splits that must be refused with a message and commands that must stay
 * silent when the panes don't suit them.
 */
#include "core/formMsgBox.h"
#include "main/formMain.h"
#include "main/formMainArchive.h"
#include "main/formMainSplit.h"
#include "operations/formProgress.h"
#include "panes/KorvabineView.h"
#include "panes/filelist/KVFileList.h"
#include "panes/filelist/KVFileListView.h"
#include "support/KVTestModal.h"
#include "support/KVTestWait.h"
#include "support/MainWindowFixture.h"
#include "tools/compare/formCompareFolder.h"
#include "tools/split/KVFileSplitter.h"
#include "tools/split/formFileJoin.h"
#include "tools/split/formFileSplit.h"

#include "controls/KVLabel.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QtTest>

namespace {
using KVMainTest::pane;
using KVMainTest::readAll;
using KVMainTest::selectNames;
using KVMainTest::start;
using TFixture = KVMainTest::TMainFixture;

// Writes size pseudo-random bytes to path and returns them, or an empty array when the file can't
// be opened or the write falls short; callers treat an empty result as a setup failure.
QByteArray splitWriteRandom(const QString &path, int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    // Seeding with the size makes the content repeatable: the same size always gives the same
    // bytes.
    QRandomGenerator gen(size);
    for (char &c : bytes)
        c = char(gen.bounded(256));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != size) return {};
    return bytes;
}

QStringList splitNamesIn(const QString &folder)
{
    // Hidden entries are included so stray dotfiles show up in comparisons, and sorting by name
    // lets callers compare against literal lists.
    return QDir(folder).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

void splitFocus(TKorvabineView *view, const QString &name)
{
    // Makes the named entry the current item of the pane's list, which the split and join commands
    // act on when nothing is selected.
    auto *list = view->ListView();
    const int index = list->FileList()->Find(name);
    QVERIFY2(index >= 0, qPrintable(name));
    list->SetItemIndex(index);
}

// Presses the progress window's Cancel as soon as a run shows it; records what the window allowed
// meanwhile.
struct TSplitCancelFirstRun
{
    // A zero-interval timer fires on every pass of the event loop, including the loop that runs
    // while a command's progress window is up.
    QTimer Poll;
    // The defaults are the opposite of what the round-trip test expects, so a poll that never
    // fires fails all three checks.
    bool Pressed = false, Closed = true, Enabled = true;

    explicit TSplitCancelFirstRun(TfMain &w)
    {
        Poll.setInterval(0);
        QObject::connect(&Poll, &QTimer::timeout, [this, &w] {
            // The form stays null until a run shows its progress window; Pressed makes the poll
            // act once.
            TfProgress *progress = w.RunProgress().Form();
            if (Pressed || !progress) return;
            Pressed = true;
            // Records whether the main window stayed enabled and whether close() was accepted
            // while the run was active, before cancelling it.
            Enabled = w.isEnabled();
            Closed = w.close();
            progress->btnCancel->click();
        });
        Poll.start();
    }
};

// Answers the join dialog: the target name (unchanged when empty), then OK.
void splitAnswerJoin(const QString &target, QString *proposed = nullptr, QStringList *listed = nullptr)
{
    // The handler answers the next modal dialog, which must be the join dialog.
    KVWhenModal([=](QWidget *box) {
        auto *d = qobject_cast<TfFileJoin *>(box);
        QVERIFY(d);
        // Reads the proposed name and listed pieces before the target overwrites the name field.
        if (proposed) *proposed = d->eFileName->text();
        if (listed) *listed = d->Files();
        if (!target.isEmpty()) d->eFileName->setText(target);
        d->btnOk->click();
    });
}
} // namespace

class tst_formMainSplit : public QObject
{
    Q_OBJECT
private slots:
    void splitThenJoinRoundTrip();
    void refusedSplitIsSaid_data();
    void refusedSplitIsSaid();
    void joinNameFromOutsideStaysInFolder();
    void commandsNeedTheirPanes_data();
    void commandsNeedTheirPanes();
    void compareOpensOnBothFolders();
};

void tst_formMainSplit::splitThenJoinRoundTrip()
{
    TFixture fx;
    // 10000 bytes give three 4 KB pieces below.
    const QByteArray data = splitWriteRandom(fx.left + "/data.bin", 10000);
    QVERIFY(!data.isEmpty());
    auto w = start(fx.args());
    w->show();
    TKorvabineView *view = pane(*w, 0);
    w->SetActiveView(view);
    splitFocus(view, "data.bin");
    // Keys reach the window from the focused list of an active window.
    w->activateWindow();
    // The Ctrl+Alt+L key must reach the focused list of the active window, so the test waits for
    // activation first.
    QVERIFY(QTest::qWaitForWindowActive(w.get(), KVTestStallMs));
    view->ListView()->setFocus();

    // From its key: a relative destination is taken in the pane's folder.
    QString shownFile;
    KVWhenModal([&](QWidget *box) {
        auto *d = qobject_cast<TfFileSplit *>(box);
        QVERIFY(d);
        shownFile = d->FileName;
        QCOMPARE(d->ePath->text(), fx.left);
        d->ePath->setText("sub");
        // The size is typed into the editable combo as text, as a user would.
        d->cbSplitSize->setEditText("4 KB");
        d->btnOk->click();
    });
    QTest::keyClick(view->ListView(), Qt::Key_L, Qt::ControlModifier | Qt::AltModifier);
    QCOMPARE(shownFile, fx.left + "/data.bin");
    QVERIFY(w->Split().FLastOutcome.Done);
    // 4 KB is 4096 bytes, so 10000 bytes split into 4096 + 4096 + 1808: three pieces, plus the
    // data.crc information file.
    QCOMPARE(splitNamesIn(fx.left + "/sub"), QStringList({"data.001", "data.002", "data.003", "data.crc"}));
    // The third piece starts after two full pieces, at byte 2 x 4096 = 8192.
    QCOMPARE(readAll(fx.left + "/sub/data.003"), data.mid(8192));
    QVERIFY(w->isEnabled());
    QVERIFY(!w->RunProgress().Form());

    // A cancelled join leaves nothing behind, says nothing and is not done.
    view->GoToLocalFolder(fx.left + "/sub");
    splitFocus(view, "data.002");
    QString proposed;
    QStringList listed;
    splitAnswerJoin("joined.bin", &proposed, &listed);
    {
        // The canceller lives only in this block, so its timer stops before the later join.
        TSplitCancelFirstRun cancel(*w);
        // Only data.002 is current, yet the dialog lists all three pieces, so the join finds the
        // whole set from any one piece.
        w->ExecuteInternalCommand("JoinFiles", QString());
        QVERIFY(cancel.Pressed);
        QVERIFY(!cancel.Enabled);
        QVERIFY(!cancel.Closed);
    }
    QCOMPARE(proposed, QStringLiteral("data.bin"));
    QCOMPARE(listed,
             QStringList({fx.left + "/sub/data.001", fx.left + "/sub/data.002", fx.left + "/sub/data.003"}));
    QVERIFY(!w->Split().FLastOutcome.Done);
    // A cancel leaves no message, unlike a refusal.
    QVERIFY(w->Split().FLastOutcome.Message.isEmpty());
    // The cancelled join created no joined.bin and removed nothing.
    QCOMPARE(splitNamesIn(fx.left + "/sub"), QStringList({"data.001", "data.002", "data.003", "data.crc"}));
    QVERIFY(w->isEnabled());
    QVERIFY(w->isVisible());

    // Again from the menu, with the selection: the pieces join back byte for byte.
    selectNames(view, {"data.001", "data.002", "data.003"});
    splitAnswerJoin("joined.bin");
    w->Item("miJoinFile")->trigger();
    QVERIFY(w->Split().FLastOutcome.Done);
    QCOMPARE(readAll(fx.left + "/sub/joined.bin"), data);
    // The command remembers the three selected names while the pane's selection is cleared after
    // the join.
    QCOMPARE(w->FLastSelection->GetCount(), 3);
    QCOMPARE(view->ListView()->GetSelCount(), 0);
    // The pane was re-listed.
    QVERIFY(view->ListView()->FileList()->Find(u"joined.bin") >= 0);
}

void tst_formMainSplit::refusedSplitIsSaid_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("piecesThere");
    QTest::addColumn<QString>("said");
    // 4096 bytes fill exactly one 4 KB piece, so there is nothing to split.
    QTest::newRow("not larger than a piece") << "v.iso" << 4096 << false << "not larger than one piece";
    // A stray v.002 in the destination blocks the split.
    QTest::newRow("pieces already there") << "v.iso" << 10000 << true << "already in the destination";
    // Its first piece would be the source itself.
    QTest::newRow("source named like a piece") << "v.001" << 10000 << false << "already in the destination";
}

void tst_formMainSplit::refusedSplitIsSaid()
{
    QFETCH(QString, source);
    QFETCH(int, size);
    QFETCH(bool, piecesThere);
    QFETCH(QString, said);
    TFixture fx;
    const QByteArray data = splitWriteRandom(fx.left + "/" + source, size);
    QVERIFY(!data.isEmpty());
    const QByteArray old("old piece");
    if (piecesThere) {
        QFile f(fx.left + "/v.002");
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(old);
    }
    auto w = start(fx.args());
    w->show();
    TKorvabineView *view = pane(*w, 0);
    w->SetActiveView(view);
    splitFocus(view, source);
    QString told;
    KVWhenModal([&](QWidget *box) {
        auto *d = qobject_cast<TfFileSplit *>(box);
        QVERIFY(d);
        // The refusal box opens while the split dialog is up, so its handler is queued from inside
        // the dialog's handler, before OK is clicked.
        KVWhenModal(
            [&](QWidget *next) {
                auto *msg = qobject_cast<TfMsgBox *>(next);
                QVERIFY(msg);
                told = msg->Text();
                msg->btn1->click();
            },
            box);
        d->cbSplitSize->setEditText("4 KB");
        d->btnOk->click();
    });
    w->Item("miSplitFile")->trigger();
    QVERIFY2(told.contains(said), qPrintable(told));
    QVERIFY(!w->Split().FLastOutcome.Done);
    // A refused split leaves the source byte for byte unchanged.
    QCOMPARE(readAll(fx.left + "/" + source), data);
    QVERIFY(!QFileInfo::exists(fx.left + "/v.crc"));
    // For the v.001 row the source itself has that name, so it must still exist.
    if (source != "v.001") QVERIFY(!QFileInfo::exists(fx.left + "/v.001"));
    if (piecesThere) QCOMPARE(readAll(fx.left + "/v.002"), old);
}

void tst_formMainSplit::joinNameFromOutsideStaysInFolder()
{
    TFixture fx;
    const QString pieces = fx.left + "/sub";
    const QByteArray data = splitWriteRandom(fx.left + "/m.bin", 9000);
    TKVFileSplitter splitter;
    splitter.FileName = fx.left + "/m.bin";
    // 9000 bytes at 5000 per piece give m.001 and m.002 in sub, plus m.crc.
    splitter.SplitSize = 5000;
    QVERIFY(splitter.Split(pieces + "/m"));
    // The information file names a place outside the folder.
    TKVSplitInfo info;
    QVERIFY(KVReadSplitInfo(pieces + "/m.crc", info));
    QFile crc(pieces + "/m.crc");
    QVERIFY(crc.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // Keeps the real size and CRC so the join still verifies, but the stored name climbs two
    // folders up.
    crc.write(KVSplitInfoText("../../escaped.bin", info.Size, info.CRC));
    crc.close();

    auto w = start(fx.args());
    w->show();
    TKorvabineView *view = pane(*w, 0);
    w->SetActiveView(view);
    view->GoToLocalFolder(pieces);
    splitFocus(view, "m.001");
    QString proposed;
    // An empty target leaves the proposed name in the field.
    splitAnswerJoin(QString(), &proposed);
    w->Item("miJoinFile")->trigger();
    // Only the last part of the stored name is proposed.
    QCOMPARE(proposed, QStringLiteral("escaped.bin"));
    QVERIFY(w->Split().FLastOutcome.Done);
    QCOMPARE(readAll(pieces + "/escaped.bin"), data);
    // Neither folder that the stored path points towards received the file.
    QVERIFY(!QFileInfo::exists(fx.root.filePath("escaped.bin")));
    QVERIFY(!QFileInfo::exists(fx.left + "/escaped.bin"));
}

void tst_formMainSplit::commandsNeedTheirPanes_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("focus");
    QTest::addColumn<bool>("dual");
    // Both rows name commands that stay enabled but must do nothing: splitting a folder, and
    // comparing folders with a single pane.
    QTest::newRow("split on a folder") << "miSplitFile"
                                       << "sub" << true;
    QTest::newRow("compare with one pane") << "miCompareFolder"
                                           << "c.txt" << false;
}

void tst_formMainSplit::commandsNeedTheirPanes()
{
    QFETCH(QString, item);
    QFETCH(QString, focus);
    QFETCH(bool, dual);
    TFixture fx;
    auto w = start(fx.args({dual ? "/pane:dual" : "/pane:single"}));
    w->show();
    TKorvabineView *view = pane(*w, 0);
    w->SetActiveView(view);
    splitFocus(view, focus);
    // The action is enabled, so the silence comes from the command's own checks.
    QVERIFY(w->Item(item.toLatin1().constData())->isEnabled());
    // Records every modal window that appears while it lives; none may be seen.
    TKVModalRecorder silent;
    w->Item(item.toLatin1().constData())->trigger();
    // Gives any deferred dialog 50 ms to appear before the check.
    QTest::qWait(50);
    QVERIFY2(silent.Seen.isEmpty(), qPrintable(silent.Seen.join(", ")));
    // The fixture's left folder keeps its four entries: no pieces were written.
    QCOMPARE(splitNamesIn(fx.left), QStringList({"$(NAME).doc", "a b.txt", "c.txt", "sub"}));
}

void tst_formMainSplit::compareOpensOnBothFolders()
{
    TFixture fx;
    auto w = start(fx.args({"/pane:dual"}));
    w->show();
    // The right pane is made active to show that this doesn't swap the folders.
    w->SetActiveView(pane(*w, 1));
    QString left, right;
    KVWhenModal([&](QWidget *box) {
        auto *d = qobject_cast<TfCompareFolder *>(box);
        QVERIFY(d);
        left = d->LeftFolder;
        right = d->RightFolder;
        // Cancelling closes the dialog once the folders have been read.
        d->btnCancel->click();
    });
    w->Item("miCompareFolder")->trigger();
    // The left pane's folder is the left one, whichever pane is active.
    QCOMPARE(left, fx.left);
    QCOMPARE(right, fx.right);
}

QTEST_MAIN(tst_formMainSplit)
#include "tst_formMainSplit.moc"
