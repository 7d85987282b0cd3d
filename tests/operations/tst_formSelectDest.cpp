// The destination chooser as a user meets it: rows on opening, keys, OK on rows and typed
// folders, the folder tree, history removal written to its file, the window's size and look.

#include "controls/KVLabel.h"
#include "core/formMsgBox.h"
#include "operations/formSelectDest.h"
#include "settings/KorvabineSetting.h"
#include "support/KVTestGuard.h"
#include "support/KVTestModal.h"
#include "support/KVTestShots.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace Korvabine;

namespace {

// A chooser over folders made in a temporary tree: t (the target), h0..h9 (history), w0..w4
// (work folders), and a drive "T" whose root is the tree with a remembered folder "last".
class TFixture
{
public:
    // Makes every folder the tests name, including "user", which holds the settings file. It then
    // makes the new setting the global KZSetting, with Guard given a getter and a restorer to put
    // the previous one back.
    TFixture()
    {
        for (const char *name : {"t", "last", "typed", "h0", "h1", "h2", "h3", "h4", "h5", "h6", "h7", "h8",
                                 "h9", "w0", "w1", "w2", "w3", "w4", "user"})
            QDir(Dir.path()).mkpath(QString::fromLatin1(name));
        Setting = std::make_unique<TKorvabineSetting>(Path("user"));
        Guard.Keep([] { return KZSetting; }, [](TKorvabineSetting *Old) { KZSetting = Old; });
        KZSetting = Setting.get();
    }

    QString Path(const QString &Name) const { return Dir.path() + u'/' + Name; }

    // Adds History folders h0 onward and always five work-folder slots, the unused ones as empty
    // strings. It adds four drives and remembers "last" as the folder for drive T. Of the drives,
    // only the CD is missing from the rows listed in opensOnTarget.
    void Fill(TfSelectDest &Form, int History, int WorkFolders) const
    {
        for (int i = 0; i < History; ++i)
            Form.MUFolderList << Path(QStringLiteral("h%1").arg(i));
        for (int j = 0; j < 5; ++j)
            Form.WorkFolderList << (j < WorkFolders ? Path(QStringLiteral("w%1").arg(j)) : QString());
        Form.Drives = {
            TKVDestDrive{QStringLiteral("/"), u'/', QStringLiteral("/"), 3, 1000, 700},
            TKVDestDrive{Dir.path(), u'T', QStringLiteral("test"), 3, 1000, 50},
            TKVDestDrive{QStringLiteral("/media/cd"), u'C', QStringLiteral("CD"), 5, 0, 0},
            TKVDestDrive{QStringLiteral("/media/usb"), u'U', QStringLiteral("USB stick"), 2, 0, 0}};
        Form.DriveFolderList << Dir.path() + u'=' + Path(QStringLiteral("last"));
    }

    // Member order matters on destruction: Guard goes first and restores KZSetting before the
    // setting it replaced is freed, and the folder is removed last.
    QTemporaryDir Dir;
    std::unique_ptr<TKorvabineSetting> Setting;
    TKVRestoreGuard Guard;
};

// Answers the next message box other than Skip, which is the chooser already running modally. Yes
// clicks btn2 and No clicks btn1.
void AnswerYesNo(QWidget *Skip, bool Yes)
{
    KVWhenModal(
        [Yes](QWidget *W) {
            auto *box = qobject_cast<TfMsgBox *>(W);
            QVERIFY(box);
            (Yes ? box->btn2 : box->btn1)->click();
        },
        Skip);
}

// Runs the chooser and, inside it, Action; answers what Execute returned.
QString Run(TfSelectDest &Form, const QString &Current, const QString &Target,
            std::function<void(TfSelectDest &)> Action)
{
    // Action runs once the chooser is modal; if Action has not closed it, Cancel does, so Execute
    // always returns. Action is held by copy and Form by reference.
    KVWhenModal([&Form, Action](QWidget *) {
        Action(Form);
        if (Form.isVisible()) Form.btnCancel->click();
    });
    return Form.Execute(Current, Target);
}

// The rows' texts in the order the chooser lists them.
QStringList Texts(const TfSelectDest &Form)
{
    QStringList texts;
    for (const TDestRow &row : Form.Rows())
        texts << row.Text;
    return texts;
}

} // namespace

class tst_formSelectDest : public QObject
{
    Q_OBJECT
private slots:
    void opensOnTarget();
    void opensOnCurrentDrive();
    void keys_data();
    void keys();
    void letterOpensTreeAtRememberedFolder();
    void okOnRowsAndTypedFolders();
    void treeCancelledStaysOpen();
    void removingHistoryWritesFile();
    void clearingHistory();
    void windowSize();
    void pictures();
};

void tst_formSelectDest::opensOnTarget()
{
    TFixture fx;
    TfSelectDest form;
    fx.Fill(form, 2, 2);
    Run(form, fx.Path("h0"), fx.Path("t"), [&](TfSelectDest &F) {
        // The rows run target, history, work folders and then drives, 1+2+2+3 = 8 in all. Index 5
        // is the first drive, and 8 lies past the end, so its type is -1.
        QCOMPARE(Texts(F), (QStringList{fx.Path("t"), fx.Path("h0"), fx.Path("h1"), fx.Path("w0"),
                                        fx.Path("w1"), "/", fx.Dir.path(), "/media/usb"}));
        QCOMPARE(F.lbList->currentRow(), 0);
        QCOMPARE(F.cbPath->currentText(), fx.Path("t"));
        QCOMPARE(F.GetItemType(5), int(ditDrive));
        QCOMPARE(F.GetItemType(8), -1);
        // Moving through the rows puts each row's folder, or drive root, into the path box.
        F.lbList->setFocus();
        QTest::keyClick(F.lbList, Qt::Key_Down);
        QCOMPARE(F.cbPath->currentText(), fx.Path("h0"));
        F.lbList->setCurrentRow(6);
        QCOMPARE(F.cbPath->currentText(), fx.Dir.path());
    });
}

void tst_formSelectDest::opensOnCurrentDrive()
{
    TFixture fx;
    {
        TfSelectDest form;
        fx.Fill(form, 1, 0);
        // With no target the rows are h0, "/", the tree and the USB drive. Row 2 is chosen because
        // the tree lies deeper than "/" on h0's path.
        Run(form, fx.Path("h0"), QString(), [&](TfSelectDest &F) {
            // The deepest drive holding the current folder, not merely the first.
            QCOMPARE(F.lbList->currentRow(), 2);
            QCOMPARE(F.cbPath->currentText(), fx.Dir.path());
        });
    }
    TfSelectDest form;
    fx.Fill(form, 1, 0);
    // Removes "/" and the tree drive, so no drive holds h0; nothing is selected and the path box
    // keeps the current folder.
    form.Drives.erase(form.Drives.begin(), form.Drives.begin() + 2);
    Run(form, fx.Path("h0"), QString(), [&](TfSelectDest &F) {
        QVERIFY(F.lbList->selectedItems().isEmpty());
        QCOMPARE(F.cbPath->currentText(), fx.Path("h0"));
    });
}

void tst_formSelectDest::keys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("chosen"); // empty: nothing chosen
    const int none = Qt::NoModifier, ctrl = Qt::ControlModifier, alt = Qt::AltModifier;
    // Plain digits pick a work slot and 0 the target, Ctrl+digit picks a history entry up to
    // mufcount, and keypad digits pick nothing. An empty string means Execute returned nothing.
    QTest::newRow("0: target") << int(Qt::Key_0) << none << "t";
    QTest::newRow("2: work folder 2") << int(Qt::Key_2) << none << "w1";
    QTest::newRow("Alt+1: work folder 1") << int(Qt::Key_1) << alt << "w0";
    QTest::newRow("5: work folder gone") << int(Qt::Key_5) << none << "";
    QTest::newRow("4: empty slot") << int(Qt::Key_4) << none << "";
    QTest::newRow("Ctrl+3: history 3") << int(Qt::Key_3) << ctrl << "h2";
    QTest::newRow("Ctrl+4: past mufcount") << int(Qt::Key_4) << ctrl << "";
    QTest::newRow("keypad 1") << int(Qt::Key_1) << int(Qt::KeypadModifier) << "";
    QTest::newRow("letter of no drive") << int(Qt::Key_Q) << none << "";
    QTest::newRow("letter of the optical drive") << int(Qt::Key_C) << none << "";
}

void tst_formSelectDest::keys()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, chosen);
    TFixture fx;
    // Caps history at 3 rows, so Ctrl+4 has nothing to pick.
    fx.Setting->mufcount = 3;
    TfSelectDest form;
    fx.Fill(form, 10, 5);
    // Slot 4 is empty; slot 5's folder has gone since it was set.
    form.WorkFolderList[3].clear();
    QDir(fx.Path("w4")).removeRecursively();
    // The tree always returns nothing, so a drive letter cannot yield a folder.
    form.OnSelectFolder = [](const QString &, const QString &) { return QString(); };
    const QString result = Run(form, QString(), fx.Path("t"), [&](TfSelectDest &F) {
        // The rows are the target, 3 of the 10 history entries, and the 3 work slots left after
        // slot 4 is emptied and w4 removed, then 3 drives.
        QCOMPARE(F.Rows().size(), size_t(1 + 3 + 3 + 3));
        F.lbList->setFocus();
        QTest::keyClick(F.lbList, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    });
    QCOMPARE(result, chosen.isEmpty() ? QString() : fx.Path(chosen));
}

void tst_formSelectDest::letterOpensTreeAtRememberedFolder()
{
    TFixture fx;
    TfSelectDest form;
    fx.Fill(form, 1, 0);
    QStringList asked;
    // Records where the tree was opened and with what caption. It returns Start with "/.." added,
    // so the test can see that the tree's answer is returned unchanged.
    form.OnSelectFolder = [&](const QString &Start, const QString &Caption) {
        asked << Start + u'|' + Caption;
        return Start + QStringLiteral("/..");
    };
    form.setWindowTitle(QStringLiteral("Copy to"));
    const QString result = Run(form, QString(), fx.Path("t"), [&](TfSelectDest &F) {
        F.lbList->setFocus();
        // Shift+T still matches drive T; the tree opens at the remembered "last" with the window
        // title as caption.
        QTest::keyClick(F.lbList, Qt::Key_T, Qt::ShiftModifier);
    });
    QCOMPARE(asked, QStringList{fx.Path("last") + QStringLiteral("|Copy to")});
    QCOMPARE(result, fx.Path("last/.."));
}

void tst_formSelectDest::okOnRowsAndTypedFolders()
{
    TFixture fx;
    TfSelectDest form;
    fx.Fill(form, 1, 0);
    QStringList asked;
    form.OnSelectFolder = [&](const QString &Start, const QString &) {
        asked << Start;
        return QString();
    };
    const QString result = Run(form, QString(), fx.Path("t"), [&](TfSelectDest &F) {
        // A drive row: OK opens the folder tree at its remembered folder, cancelled stays open.
        F.lbList->setCurrentRow(3);
        F.btnOk->click();
        QCOMPARE(asked, QStringList{fx.Path("last")});
        QVERIFY(F.isVisible());
        // A typed folder that does not exist: nothing, no message.
        F.cbPath->setEditText(fx.Path("nowhere"));
        F.btnOk->click();
        QVERIFY(F.isVisible());
        // A typed folder wins over the drive row.
        F.cbPath->setEditText(fx.Path("typed"));
        F.cbPath->setFocus();
        QTest::keyClick(F.cbPath, Qt::Key_Return);
    });
    QCOMPARE(result, fx.Path("typed"));

    // Double-click on a history row chooses it.
    TfSelectDest second;
    fx.Fill(second, 2, 0);
    const QString history = Run(second, QString(), QString(), [&](TfSelectDest &F) {
        F.lbList->setCurrentRow(1);
        // With no target, row 1 is h1, the second history entry.
        emit F.lbList->itemDoubleClicked(F.lbList->item(1));
    });
    QCOMPARE(history, fx.Path("h1"));
}

void tst_formSelectDest::treeCancelledStaysOpen()
{
    TFixture fx;
    TfSelectDest form;
    fx.Fill(form, 0, 0);
    QStringList asked;
    form.OnSelectFolder = [&](const QString &Start, const QString &Caption) {
        asked << Start + u'|' + Caption;
        return QString();
    };
    // No work or history rows; the current folder h3 is where the tree must open.
    Run(form, fx.Path("h3"), QString(), [&](TfSelectDest &F) {
        // Not a folder in the path box: the tree opens at the current folder without a caption.
        F.cbPath->setEditText(QStringLiteral("bogus"));
        F.btnTree->click();
        QVERIFY(F.isVisible());
    });
    QCOMPARE(asked, QStringList{fx.Path("h3") + u'|'});
    // Without a folder tree the button is off.
    TfSelectDest plain;
    fx.Fill(plain, 0, 0);
    Run(plain, QString(), QString(), [](TfSelectDest &F) { QVERIFY(!F.btnTree->isEnabled()); });
}

void tst_formSelectDest::removingHistoryWritesFile()
{
    TFixture fx;
    // The saved history holds four paths while the form lists only h0 to h2, so the file check at
    // the end shows what removing h1 leaves of the rest.
    for (const char *name : {"h0", "h1", "h2"})
        fx.Setting->desthistory->Add(fx.Path(QString::fromLatin1(name)));
    fx.Setting->desthistory->Add(fx.Path("H1"));
    QVERIFY(QDir().mkpath(fx.Path("H1")));
    TfSelectDest form;
    fx.Fill(form, 3, 0);
    const QString file = fx.Path("user/history_dest.save");
    Run(form, QString(), fx.Path("t"), [&](TfSelectDest &F) {
        // Row 2 is h1, after the target and h0.
        F.lbList->setCurrentRow(2);
        F.lbList->setFocus();
        // Answering No leaves the list alone and writes no file.
        AnswerYesNo(&F, false);
        QTest::keyClick(F.lbList, Qt::Key_Delete);
        QCOMPARE(F.MUFolderList.size(), 3);
        QVERIFY(!QFile::exists(file));

        AnswerYesNo(&F, true);
        QTest::keyClick(F.lbList, Qt::Key_Delete);
        QCOMPARE(F.MUFolderList, (QStringList{fx.Path("h0"), fx.Path("h2")}));
        // After removal the selection stays at row 2, now h2, and the rows shrink to 6: target,
        // two history entries and three drives.
        QCOMPARE(F.lbList->currentRow(), 2);
        QCOMPARE(F.Rows()[2].Text, fx.Path("h2"));
        // The path box keeps what the rebuild put there: the first row's folder.
        QCOMPARE(F.cbPath->currentText(), fx.Path("t"));
        // Not a history row: Delete does nothing.
        F.lbList->setCurrentRow(0);
        QTest::keyClick(F.lbList, Qt::Key_Delete);
        QCOMPARE(F.Rows().size(), size_t(1 + 2 + 2 + 1));
    });
    TKVDestPathHistory saved;
    QVERIFY(saved.LoadFromFile(file));
    QStringList paths;
    for (int i = 0; i < saved.GetCount(); ++i)
        paths << saved.GetDest(i)->Path;
    // Paths compare case-sensitively: H1 stays.
    QCOMPARE(paths, (QStringList{fx.Path("h0"), fx.Path("h2"), fx.Path("H1")}));
}

// A drive row is selected, yet Shift+Delete answered Yes still clears the whole history, leaving
// the first drive at row 0. The emptied history is saved to the file.
void tst_formSelectDest::clearingHistory()
{
    TFixture fx;
    fx.Setting->desthistory->Add(fx.Path("h0"));
    TfSelectDest form;
    fx.Fill(form, 2, 0);
    Run(form, QString(), QString(), [&](TfSelectDest &F) {
        F.lbList->setCurrentRow(3);
        F.lbList->setFocus();
        AnswerYesNo(&F, true);
        QTest::keyClick(F.lbList, Qt::Key_Delete, Qt::ShiftModifier);
        QVERIFY(F.MUFolderList.isEmpty());
        QCOMPARE(F.lbList->currentRow(), 0);
        QCOMPARE(F.GetItemType(0), int(ditDrive));
    });
    QCOMPARE(fx.Setting->desthistory->GetCount(), 0);
    QVERIFY(QFile::exists(fx.Path("user/history_dest.save")));
}

void tst_formSelectDest::windowSize()
{
    TFixture fx;
    TfSelectDest form;
    fx.Fill(form, 10, 5);
    Run(form, QString(), fx.Path("t"), [&](TfSelectDest &F) {
        // 19 rows give a height of min(19*18 + 3*3 + 82, screen - 50) = min(433, screen - 50).
        const int rows = 1 + 10 + 5 + 3;
        const int screen = F.screen()->availableGeometry().height();
        QCOMPARE(F.height(), std::min(rows * 18 + 3 * 3 + 82, screen - 50));
        QVERIFY(F.width() >= 350 && F.width() <= 800);
    });
}

void tst_formSelectDest::pictures()
{
    TFixture fx;
    TfSelectDest form;
    fx.Fill(form, 3, 3);
    // Adds a long, deep history folder, created so it exists, to show how a long path is drawn.
    form.MUFolderList << fx.Path("h9/") + QString(30, u'x') +
                             QStringLiteral("/deep/inside/a/very/long/path/name-kept");
    QDir().mkpath(form.MUFolderList.last());
    KVWhenModal([&](QWidget *) {
        form.lbList->setCurrentRow(2);
        KVSaveShotsAtRatios(&form, QStringLiteral("select-dest"));
        const QImage shot = form.grab().toImage();
        // The selected row is drawn dark; the others on white.
        const QRect selected = form.lbList->visualItemRect(form.lbList->item(2));
        // A point 4 pixels inside the right end of row 2, mapped into form coordinates and scaled
        // by the image's pixel ratio before the pixel is read.
        const QPoint inside =
            form.lbList->viewport()->mapTo(&form, selected.center() + QPoint(selected.width() / 2 - 4, 0));
        QVERIFY(qGray(shot.pixel(inside * shot.devicePixelRatio())) < 120);
        form.btnCancel->click();
    });
    // Sets a narrow width before Execute, so the pictures show how long paths fit at 380 pixels.
    form.resize(380, form.height());
    form.Execute(QString(), fx.Path("t"));
}

QTEST_MAIN(tst_formSelectDest)
#include "tst_formSelectDest.moc"
