// The pane on a real temporary folder with a fake main window: what it shows, how it follows moves,
// refreshes, history, drops, keys and tabs.

#include "support/KVFakeMainWindow.h"
#include "support/KVTestListDrawn.h"
#include "support/KVTestModal.h"
#include "support/KVTestMounts.h"
#include "support/KVTestNobody.h"
#include "support/KVTestShots.h"
#include "support/KVTestWait.h"

#include "controls/KVImageButton.h"
#include "controls/KVLabel.h"
#include "controls/KVLabelMarkup.h"
#include "controls/KVPathLabel.h"
#include "controls/KVTabSet.h"
#include "core/KVFileSkin.h"
#include "panes/KorvabineView.h"
#include "panes/filelist/KVFileListView.h"
#include "panes/sources/FileSystemEnumerator.h"
#include "panes/sources/History.h"
#include "panes/sources/ListAdapter.h"
#include "panes/tree/KVShellTreeView.h"
#include "settings/KorvabineSetting.h"
#include "shell/KVDriveList.h"
#include "shell/KVDropSource.h"
#include "shell/KVDropTarget.h"
#include "shell/KVPropertiesDialog.h"
#include "shell/KVShellChangeNotify.h"
#include "shell/KVShellUtils.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QtTest>

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

using namespace Kvfilelistview;

namespace {

// A remote source that says it is connected and lists nothing.
class TFakeRemote : public TKVFileListEnumerator, public IKVRemoteSource
{
public:
    TFakeRemote() { Kind = skRemote; }
    bool SetPath(const QString &NewPath) override
    {
        Path = NewPath;
        return true;
    }
    QString GetPath() const override { return Path; }
    bool IsRoot() const override { return Path == QLatin1String("/"); }
    int GetList(TKVFileList *List) override
    {
        List->Clear();
        List->Add(QStringLiteral(".."), 0, 0, KVAttr::Directory);
        DoAfterGetList(List);
        return List->Count();
    }
    int GetImageIndex(int) override { return 0; }
    bool SetToParent() override { return true; }
    bool SetToRoot() override { return true; }
    bool IsConnected() const override { return true; }
    TKVPaneSite CurrentSite() const override
    {
        TKVPaneSite site;
        site.ServerType = QStringLiteral("SFTP");
        site.Host = QStringLiteral("example.org");
        site.Port = 22;
        site.RemoteFolder = Path;
        return site;
    }
    QString LostReason() const override { return {}; }
    QString StartFolder() const override { return {}; }
};

// A server that refuses some folders, lists others but not all, and started its login in Start.
// A folder it lists holds one file named after it.
class TRefusingRemote : public TFakeRemote
{
public:
    QStringList Refused, Unlisted;
    QString Start;
    bool SetPath(const QString &NewPath) override
    {
        LastError = Refused.contains(NewPath) ? KVError::PathNotFound : KVError::Success;
        return !LastError && TFakeRemote::SetPath(NewPath);
    }
    int GetList(TKVFileList *List) override
    {
        List->Clear();
        if (!IsRoot()) List->Add(QStringLiteral(".."), 0, 0, KVAttr::Directory);
        LastError = Unlisted.contains(Path) ? KVError::AccessDenied : KVError::Success;
        if (!LastError) List->Add(Path.section(QLatin1Char('/'), -1) + QStringLiteral("in.txt"), 1, 0, 0);
        DoAfterGetList(List);
        return List->Count();
    }
    QString StartFolder() const override { return Start; }
};

QStringList Names(const TKVFileListView *List)
{
    QStringList names;
    for (const auto &item : *List->FileList())
        names << item->GetFileName();
    return names;
}

void Touch(const QString &Path, int Size = 0)
{
    QFile file(Path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(Size, 'x'));
}

// The drive list over the shell tests' mount table: a fixed root and home, a USB stick, an optical
// disc, network shares and a RAM disk. Restores the real table and an empty list.
struct TFixtureDrives
{
    QByteArray OldHome = qgetenv("HOME");
    TFixtureDrives()
    {
        const QString d = QStringLiteral(KV_SOURCE_DIR "/tests/shell/data/drives/");
        pruvoShell::TKVSystemPaths paths;
        paths.MountInfo = d + QStringLiteral("mountinfo");
        paths.Sys = d + QStringLiteral("sys");
        paths.DevDisk = d + QStringLiteral("dev/disk");
        pruvoShell::SetSystemPaths(paths);
        qputenv("HOME", "/home/tester");
        Korvabine::KVDriveList = std::make_unique<pruvoShell::TKVDriveList>(true);
        Korvabine::KVDriveList->Refresh();
    }
    ~TFixtureDrives()
    {
        Korvabine::KVDriveList.reset();
        qputenv("HOME", OldHome);
        pruvoShell::SetSystemPaths(pruvoShell::TKVSystemPaths());
    }
};

} // namespace

class tst_KorvabineView : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void showsTemporaryFolder();
    void modeChangeVeto();
    void focusAfterMoves();
    void refreshKeepsFocusSelectionAndSizes();
    void folderSizeIsDrawnAtOnce();
    void historyMovesThatFail();
    void folderWithBraceIsEntered();
    void columnClickSorts();
    void dropTargetResetsOnEnter();
    void dropOnSideTree();
    void dropOnMountPointInListCopies();
    void failedLinkDropIsTold();
    void remoteTabKeepsServerType();
    void keysReachMainWindow();
    void selectionText();
    void workingFiles();
    void lookWithDefaultSkin();
    void figuresReadableWithoutSkin();
    void freeSpaceOfSystemMounts_data();
    void freeSpaceOfSystemMounts();
    void sideTreeFollowsAndSteers();
    void followsShownFolderTakenAway_data();
    void followsShownFolderTakenAway();
    void unreadableFolderIsRefused();
    void refusedServerFolderLeavesForOneListed_data();
    void refusedServerFolderLeavesForOneListed();
    void infoLabelsOpenProperties();
    void driveButtonsShowTheirTypes();
    void skinColoursReachTheBars();
    void pathMenusListVolumesAndFolders();
    void addressCompletesPaths();
    void typedRemoteAddressGoesToQuickConnect_data();
    void typedRemoteAddressGoesToQuickConnect();
    void remoteAddressGoesWhereItSays_data();
    void remoteAddressGoesWhereItSays();

private:
    std::unique_ptr<TKorvabineView> NewPane();

    QTemporaryDir FDir;
    QString FRoot;
    std::unique_ptr<TKorvabineSetting> FSetting;
    std::unique_ptr<TKVFakeMainWindow> FMain;
};

void tst_KorvabineView::initTestCase()
{
    KVRegisterFileSystemSource();
}

void tst_KorvabineView::init()
{
    QVERIFY(FDir.isValid());
    FRoot = FDir.path() + QStringLiteral("/root");
    QDir(FRoot).removeRecursively();
    QVERIFY(QDir().mkpath(FRoot + QStringLiteral("/alpha/inner")));
    QVERIFY(QDir().mkpath(FRoot + QStringLiteral("/beta")));
    QVERIFY(QDir().mkpath(FRoot + QStringLiteral("/{odd}")));
    Touch(FRoot + QStringLiteral("/one.txt"), 1000);
    Touch(FRoot + QStringLiteral("/two.txt"), 2345);
    Touch(FRoot + QStringLiteral("/alpha/inner/deep.bin"), 10);
    FSetting = std::make_unique<TKorvabineSetting>(FDir.path());
    FSetting->usestartpath[0] = true;
    FSetting->startpath[0] = FRoot;
    FSetting->showdrivelist = false;
    FSetting->confirmdrop = false;
    FSetting->usetab = false;
    Korvabine::KZSetting = FSetting.get();
    FMain = std::make_unique<TKVFakeMainWindow>();
    FMain->UserDir = FDir.path();
}

void tst_KorvabineView::cleanup()
{
    Korvabine::KZSetting = nullptr;
    FMain.reset();
    FSetting.reset();
}

std::unique_ptr<TKorvabineView> tst_KorvabineView::NewPane()
{
    auto pane = std::make_unique<TKorvabineView>(nullptr, FMain.get());
    pane->resize(500, 400);
    pane->Initialize();
    return pane;
}

void tst_KorvabineView::showsTemporaryFolder()
{
    auto pane = NewPane();
    TKVShotOnFailure shot(pane.get(), QStringLiteral("pane"));
    QCOMPARE(pane->GetPath(), FRoot);
    QStringList names = Names(pane->ListView());
    QCOMPARE(names.takeFirst(), QStringLiteral(".."));
    std::sort(names.begin(), names.begin() + 3);
    QCOMPARE(names, QStringList({"alpha", "beta", "{odd}", "one.txt", "two.txt"}));
    QVERIFY(pane->InfoBar1());
    QVERIFY(pane->FolderInfoLabel()->Caption().contains(QStringLiteral("<b>3</b>")));
    QVERIFY(pane->PathLabel());
    QCOMPARE(pane->PathLabel()->GetPath(), FRoot);
    KVSaveShotsAtRatios(pane.get(), QStringLiteral("pane"));
}

void tst_KorvabineView::modeChangeVeto()
{
    auto pane = NewPane();
    pane->Adapter()->CreateSource = [](TKVAdapterMode Mode) -> std::unique_ptr<TKVFileListEnumerator> {
        if (Mode == amFTP) return std::make_unique<TFakeRemote>();
        return nullptr;
    };
    pane->Adapter()->SetMode(amFTP);
    QCOMPARE(pane->Adapter()->Mode(), amFTP);
    QVERIFY(FMain->Calls.contains(QStringLiteral("ViewMode 0 3")));
    FMain->Calls.clear();
    FMain->DisconnectAnswer = false;
    pane->Adapter()->SetMode(amFileSystem);
    QCOMPARE(pane->Adapter()->Mode(), amFTP);
    QCOMPARE(FMain->Calls, QStringList({"Disconnect"}));
    FMain->DisconnectAnswer = true;
    pane->Adapter()->SetMode(amFileSystem);
    QCOMPARE(pane->Adapter()->Mode(), amFileSystem);
    QCOMPARE(FMain->Calls, QStringList({"Disconnect", "Disconnect", "ViewMode 0 1"}));
}

void tst_KorvabineView::focusAfterMoves()
{
    auto pane = NewPane();
    QVERIFY(pane->Adapter()->SetPath(FRoot + QStringLiteral("/alpha/inner")));
    QCOMPARE(pane->ListView()->ItemIndex(), 0);
    QVERIFY(pane->Adapter()->SetPath(QStringLiteral("..")));
    QCOMPARE(pane->ListView()->GetItemFocused()->GetFileName(), QStringLiteral("inner"));
    QVERIFY(pane->Adapter()->SetPath(QStringLiteral("..")));
    QCOMPARE(pane->ListView()->GetItemFocused()->GetFileName(), QStringLiteral("alpha"));
}

void tst_KorvabineView::refreshKeepsFocusSelectionAndSizes()
{
    auto pane = NewPane();
    TKVFileListView *list = pane->ListView();
    list->SetItemIndex(list->FileList()->Find(QStringLiteral("two.txt")));
    list->Select(list->FileList()->Find(QStringLiteral("one.txt")), true);
    pane->OnFolderSize(FRoot + QStringLiteral("/alpha"), 4242, 7);
    Touch(FRoot + QStringLiteral("/new.txt"));
    pane->RefreshList(true, true, QString());
    pane->RefreshList(true, true, QString());
    QCOMPARE(list->GetItemFocused()->GetFileName(), QStringLiteral("two.txt"));
    QCOMPARE(list->GetSelCount(), 1);
    QCOMPARE(list->SelectedFiles()->GetNames(0), QStringLiteral("one.txt"));
    const TKVFileItem *alpha = list->FileList()->GetItems(list->FileList()->Find(QStringLiteral("alpha")));
    QCOMPARE(alpha->Size, quint64(4242));
    QCOMPARE(alpha->FolderSizeState(), 7);
    QVERIFY(list->FileList()->Find(QStringLiteral("new.txt")) >= 0);

    // The focused file went away: the entry at the same place takes the focus.
    const int index = list->ItemIndex();
    QVERIFY(QFile::remove(FRoot + QStringLiteral("/two.txt")));
    pane->RefreshList(true, false, QString());
    QCOMPARE(list->ItemIndex(), qMin(index, list->FileList()->Count() - 1));
}

void tst_KorvabineView::folderSizeIsDrawnAtOnce()
{
    auto pane = NewPane();
    pane->show();
    QVERIFY(QTest::qWaitForWindowExposed(pane.get(), KVTestStallMs));
    TKVFileListView *list = pane->ListView();
    const TKVFileItem *alpha = list->FileList()->GetItems(list->FileList()->Find(QStringLiteral("alpha")));
    const QRect row = list->GetItemRect(alpha);
    const QImage before = list->grab().toImage().copy(row);
    // Off the cursor row and on it.
    for (const bool focused : {false, true}) {
        if (focused) list->SetItemIndex(alpha->Index());
        pane->OnFolderSize(FRoot + QStringLiteral("/alpha"), focused ? 5000 : 4242, 7);
        QVERIFY2(KVListDrawnUpToDate(list), focused ? "on the cursor row" : "off the cursor row");
        QVERIFY(list->grab().toImage().copy(row) != before);
    }
    // After a refresh the sizes kept are drawn as well.
    pane->RefreshList(true, true, QString());
    QVERIFY(KVListDrawnUpToDate(list));
}

void tst_KorvabineView::historyMovesThatFail()
{
    auto pane = NewPane();
    TKVStringHistory *history = pane->History();
    pane->HistoryBack(); // nothing behind the start folder
    QCOMPARE(pane->GetPath(), FRoot);
    QVERIFY(pane->Adapter()->SetPath(FRoot + QStringLiteral("/beta")));
    QVERIFY(pane->Adapter()->SetPath(FRoot + QStringLiteral("/alpha")));
    QCOMPARE(history->Last(), 2);
    QVERIFY(QDir(FRoot + QStringLiteral("/beta")).removeRecursively());
    pane->HistoryBack(); // beta is gone
    QCOMPARE(pane->GetPath(), FRoot + QStringLiteral("/alpha"));
    QCOMPARE(history->Current(), 2);
    // The next ordinary move is still recorded.
    QVERIFY(pane->Adapter()->SetPath(FRoot + QStringLiteral("/alpha/inner")));
    QCOMPARE(history->Last(), 3);
    pane->HistoryBack();
    QCOMPARE(pane->GetPath(), FRoot + QStringLiteral("/alpha"));
    QCOMPARE(history->Current(), 2);
    pane->HistoryForward();
    QCOMPARE(pane->GetPath(), FRoot + QStringLiteral("/alpha/inner"));
    QCOMPARE(history->Last(), 3);
    QVERIFY(FMain->BackButton()->isEnabled());
    QVERIFY(!FMain->ForwardButton()->isEnabled());
}

void tst_KorvabineView::folderWithBraceIsEntered()
{
    auto pane = NewPane();
    TKVFileListView *list = pane->ListView();
    pane->ListViewExecute(list->FileList()->GetItems(list->FileList()->Find(QStringLiteral("{odd}"))));
    QCOMPARE(pane->GetPath(), FRoot + QStringLiteral("/{odd}"));
}

void tst_KorvabineView::columnClickSorts()
{
    auto pane = NewPane();
    TKVFileListView *list = pane->ListView();
    pane->ListViewColumnClick(qfifSize);
    QCOMPARE(list->SortType(), fstSize);
    QVERIFY(!list->SortDescend());
    pane->ListViewColumnClick(qfifSize);
    QVERIFY(list->SortDescend());
    pane->ListViewColumnClick(qfifDesc);
    QCOMPARE(list->SortType(), fstSize);
    QVERIFY(list->SortDescend());
}

void tst_KorvabineView::dropTargetResetsOnEnter()
{
    auto pane = NewPane();
    TKVFileListView *list = pane->ListView();
    QPoint point(0, 0);
    quint32 effect = 7;
    // A drag hovers over the folder "beta", then leaves.
    const QRect beta =
        list->GetItemRect(list->FileList()->GetItems(list->FileList()->Find(QStringLiteral("beta"))));
    point = beta.center();
    pane->DropTargetEnter(0, point, effect);
    pane->DropTargetDragOver(0, point, effect);
    QCOMPARE(pane->DropTargetPath(), FRoot + QStringLiteral("/beta"));
    pane->DropTargetLeave();
    // The next drag starts on a selected folder: the old target must not come back.
    const int alpha = list->FileList()->Find(QStringLiteral("alpha"));
    list->Select(alpha, true);
    point = list->GetItemRect(list->FileList()->GetItems(alpha)).center();
    pane->DropTarget()->Files = {QDir::tempPath() + QStringLiteral("/x.txt")};
    pane->DropTargetEnter(0, point, effect);
    pane->DropTargetDragOver(0, point, effect);
    QCOMPARE(pane->DropTargetPath(), FRoot);
    pane->DropTargetDrop(0, point, effect = 1);
    QCOMPARE(FMain->Calls.last(), QStringLiteral("CopyTo %1/x.txt -> %2").arg(QDir::tempPath(), FRoot));
}

// A drop on the path tree goes into the folder of the node under the pointer; over no node,
// nothing is dropped.
void tst_KorvabineView::dropOnSideTree()
{
    auto pane = NewPane();
    pane->resize(700, 900);
    pane->show();
    pane->ShowFolderView(true);
    auto *tree = qobject_cast<Kvshelltreeview::TKVShellTreeView *>(pane->FolderView());
    QVERIFY(tree && pane->FolderViewDropTarget());
    QTreeWidgetItem *root = tree->FindNode(FRoot);
    QVERIFY(root);
    root->setExpanded(true);
    QTreeWidgetItem *beta = tree->FindNode(FRoot + QStringLiteral("/beta"));
    QVERIFY(beta);
    tree->scrollToItem(beta);
    // A deep temporary folder indents beta past the tree's width: aim at its row, not its text.
    KV_TRY_VERIFY(tree->viewport()->rect().contains(QPoint(5, tree->visualItemRect(beta).center().y())));
    QPoint point(tree->viewport()->width() / 2, tree->visualItemRect(beta).center().y());
    const QString file = QDir::tempPath() + QStringLiteral("/x.txt");
    pane->FolderViewDropTarget()->Files = {file};
    quint32 effect = 7;
    pane->FolderViewGetDropEffect(0, point, effect);
    pane->FolderViewDragOver(point, effect);
    QVERIFY(effect & 3);
    QCOMPARE(pane->DropTargetPath(), FRoot + QStringLiteral("/beta"));

    tree->collapseAll();
    const QRect last = tree->visualItemRect(tree->topLevelItem(tree->topLevelItemCount() - 1));
    QPoint nowhere(5, last.bottom() + 10);
    QVERIFY(!tree->itemAt(nowhere));
    effect = 7;
    pane->FolderViewDragOver(nowhere, effect);
    QCOMPARE(effect, 0u);

    root->setExpanded(true);
    tree->scrollToItem(beta);
    KV_TRY_VERIFY(tree->viewport()->rect().contains(QPoint(5, tree->visualItemRect(beta).center().y())));
    point = QPoint(tree->viewport()->width() / 2, tree->visualItemRect(beta).center().y());
    effect = 1;
    pane->FolderViewDrop(point, effect);
    QCOMPARE(FMain->Calls.last(), QStringLiteral("CopyTo %1 -> %2/beta").arg(file, FRoot));
}

// "Same drive" is that of the folder dropped on: another file system mounted on a folder of the
// list takes a plain drop as a copy, a folder of the pane's own disk as a move.
void tst_KorvabineView::dropOnMountPointInListCopies()
{
    QString why;
    if (!KVMountTmpfs(FRoot + QStringLiteral("/beta"), &why)) QSKIP(qPrintable(why));
    const auto unmount = qScopeGuard([this] { KVUnmount(FRoot + QStringLiteral("/beta")); });
    auto pane = NewPane();
    TKVFileListView *list = pane->ListView();
    pane->DropTarget()->Files = {FRoot + QStringLiteral("/one.txt")};
    for (const auto &[folder, expected] : {std::pair{"beta", 1u}, std::pair{"alpha", 2u}}) {
        const QString name = QString::fromLatin1(folder);
        QPoint point = list->GetItemRect(list->FileList()->GetItems(list->FileList()->Find(name))).center();
        quint32 effect = 7;
        pane->DropTargetEnter(0, point, effect);
        pane->DropTargetDragOver(0, point, effect);
        QCOMPARE(pane->DropTargetPath(), FRoot + QLatin1Char('/') + name);
        effect = 7;
        pane->DropTargetGetDropEffect(0, point, effect);
        QCOMPARE(effect & 7u, expected);
        pane->DropTargetLeave();
    }
}

// A link that cannot be made is told, with the question whether to go on with the rest.
void tst_KorvabineView::failedLinkDropIsTold()
{
    Touch(FRoot + QStringLiteral("/beta/one.txt.lnk"), 3); // a file of the link's name stays
    auto pane = NewPane();
    TKVFileListView *list = pane->ListView();
    QPoint point =
        list->GetItemRect(list->FileList()->GetItems(list->FileList()->Find(QStringLiteral("beta"))))
            .center();
    pane->DropTarget()->Files = {FRoot + QStringLiteral("/one.txt"), FRoot + QStringLiteral("/two.txt")};
    quint32 effect = 7;
    pane->DropTargetEnter(0, point, effect);
    pane->DropTargetDragOver(0, point, effect);
    QString told;
    KVWhenModal([&](QWidget *Box) {
        auto *box = qobject_cast<QMessageBox *>(Box);
        QVERIFY(box);
        told = box->windowTitle();
        box->button(QMessageBox::Yes)->click();
    });
    pane->DropTargetDrop(0, point, effect = KVDropEffect::Link);
    QCOMPARE(told, QStringLiteral("one.txt"));
    QCOMPARE(QFileInfo(FRoot + QStringLiteral("/beta/one.txt.lnk")).size(), 3);
    QVERIFY(QFileInfo(FRoot + QStringLiteral("/beta/two.txt.lnk")).isSymLink());
}

void tst_KorvabineView::remoteTabKeepsServerType()
{
    FSetting->usetab = true;
    FSetting->usestartpath[0] = false;
    FSetting->lastpath[0] = FRoot;
    FSetting->tabsetting->Add(0, QStringLiteral("beta\t") + FRoot + QStringLiteral("/beta"));
    auto pane = NewPane();
    QVERIFY(pane->TabSet());
    QCOMPARE(pane->TabSet()->Count(), 2);
    QVERIFY(pane->TabSet()->isVisibleTo(pane.get()));
    pane->Adapter()->CreateSource = [](TKVAdapterMode Mode) -> std::unique_ptr<TKVFileListEnumerator> {
        if (Mode == amFTP) return std::make_unique<TFakeRemote>();
        return nullptr;
    };
    pane->Adapter()->SetMode(amFTP);
    QVERIFY(pane->Adapter()->SetPath(QStringLiteral("/pub")));
    const int active = pane->TabSet()->TabIndex();
    QCOMPARE(pane->TabSet()->Tab(active).Path, QStringLiteral("sftp://example.org/pub"));
    QVERIFY(pane->TabSite(active));
    QCOMPARE(pane->TabSite(active)->ServerType, QStringLiteral("SFTP"));
    pane->TabClickTab(active);
    QCOMPARE(FMain->LastSite.ServerType, QStringLiteral("SFTP"));
    QCOMPARE(FMain->LastSite.Host, QStringLiteral("example.org"));
    QCOMPARE(FMain->LastSite.RemoteFolder, QStringLiteral("/pub"));
}

void tst_KorvabineView::keysReachMainWindow()
{
    auto pane = NewPane();
    int key = Qt::Key_F5;
    pane->ListViewKeyDown(key, Qt::NoModifier);
    key = Qt::Key_F11;
    pane->ListViewKeyDown(key, Qt::ControlModifier);
    key = Qt::Key_F12;
    pane->ListViewKeyDown(key, Qt::ControlModifier);
    key = Qt::Key_F5;
    pane->ListViewKeyDown(key, Qt::MetaModifier);
    QCOMPARE(FMain->Calls, QStringList({"FuncKey 3", "FuncKey 17"}));
    FSetting->esckey = 4;
    QVERIFY(pane->Adapter()->SetPath(FRoot + QStringLiteral("/alpha")));
    key = Qt::Key_Escape;
    pane->ListViewKeyDown(key, Qt::NoModifier);
    QCOMPARE(pane->GetPath(), FRoot);
}

void tst_KorvabineView::selectionText()
{
    auto pane = NewPane();
    TKVFileListView *list = pane->ListView();
    list->Select(list->FileList()->Find(QStringLiteral("one.txt")), true);
    list->Select(list->FileList()->Find(QStringLiteral("two.txt")), true);
    const QString expected = QLocale().toString(3345);
    QVERIFY2(pane->SelInfoLabel()->Caption().contains(QStringLiteral("<b>2</b>")),
             qPrintable(pane->SelInfoLabel()->Caption()));
    QVERIFY(pane->SelInfoLabel()->Caption().contains(QStringLiteral("<b>%1</b>").arg(expected)));
    list->Select(list->FileList()->Find(QStringLiteral("beta")), true);
    QVERIFY(pane->SelInfoLabel()->Caption().contains(QStringLiteral("<b>%1+</b>").arg(expected)));
}

void tst_KorvabineView::workingFiles()
{
    auto pane = NewPane();
    TKVFileListView *list = pane->ListView();
    TKVWorkingFileList working;
    working.Files.Add(QStringLiteral("stale"));
    // The focus on ".." and nothing selected: nothing to work on.
    list->SetItemIndex(0);
    QCOMPARE(pane->GetWorkingFiles(&working, false, false, false), 0);
    QVERIFY(working.Files.IsEmpty());

    for (const char *name : {"one.txt", "two.txt", "beta"})
        list->Select(list->FileList()->Find(QString::fromLatin1(name)), true);
    list->SetItemIndex(list->FileList()->Find(QStringLiteral("alpha")));
    QCOMPARE(pane->GetWorkingFiles(&working, true, false, false), 1);
    QCOMPARE(working.Files.Texts(), QStringList({FRoot + QStringLiteral("/alpha")}));
    QCOMPARE(pane->GetWorkingFiles(&working, false, true, true), 3);
    QStringList names = working.Files.Texts();
    names.sort();
    QCOMPARE(names, QStringList({"beta", "one.txt", "two.txt"}));
    for (int i = 0; i < working.Files.Count(); ++i)
        QCOMPARE(working.Files.Objects(i)->GetFileName(), working.Files.Strings(i));
    QCOMPARE(pane->GetWorkingFiles(&working, false, false, false), 3);
    QVERIFY(working.Files.Strings(0).startsWith(FRoot + QLatin1Char('/')));
    QCOMPARE(working.Files.Objects(0), nullptr);
}

void tst_KorvabineView::lookWithDefaultSkin()
{
    TKVFileSkin skin;
    skin.LoadFromFile(QStringLiteral(KV_SOURCE_DIR "/data/skin/black/conf.ini"));
    Korvabine::KZSkin = &skin;
    auto restore = qScopeGuard([] { Korvabine::KZSkin = nullptr; });
    FSetting->sdrivebtns = true;
    FSetting->usetab = true;
    FSetting->usestartpath[0] = false;
    FSetting->lastpath[0] = FRoot;
    FSetting->tabsetting->Add(0, QStringLiteral("beta\t") + FRoot + QStringLiteral("/beta"));
    auto pane = NewPane();
    pane->ApplySkin(&skin, false);
    pane->ShowInfoBar2(true, true);
    pane->ListView()->SetItemIndex(pane->ListView()->FileList()->Find(QStringLiteral("one.txt")));
    TKVShotOnFailure shot(pane.get(), QStringLiteral("skinned"));
    QVERIFY(pane->DriveBar() && pane->AddressBar() && pane->InfoBar1() && pane->InfoBar2() && pane->TabSet());
    QVERIFY(pane->TabSet()->isVisibleTo(pane.get()));
    QVERIFY(pane->FileInfoLabel()->Caption().contains(QStringLiteral("one.txt")));
    const QImage x2 = KVSaveShotsAtRatios(pane.get(), QStringLiteral("skinned"));
    if (!x2.isNull()) QVERIFY(KVHasDeviceDetail(x2));
    // The frame's outer line is drawn in the skin's colours, not left to the background.
    const QImage x1 = pane->Frame()->grab().toImage();
    QVERIFY(x1.pixelColor(0, x1.height() / 2) != x1.pixelColor(x1.width() / 2, x1.height() / 2));
}

// Before any skin is picked the skin holds no colours: the bar's figures must still stand out from
// the bar's own background.
void tst_KorvabineView::figuresReadableWithoutSkin()
{
    TKVFileSkin skin;
    Korvabine::KZSkin = &skin;
    auto restore = qScopeGuard([] { Korvabine::KZSkin = nullptr; });
    auto pane = NewPane();
    pane->ApplySkin(&skin, false);
    pane->RefreshList(true, true, QString());
    const QColor back = pane->InfoBar1()->Color();
    static const QRegularExpression figureColour(QStringLiteral("<c([0-9a-fA-F]{6})>"));
    for (TKVLabel *label : {pane->FolderInfoLabel(), pane->DriveFreeLabel()}) {
        const QRegularExpressionMatch m = figureColour.match(label->Caption());
        QVERIFY2(m.hasMatch(), qPrintable(label->Caption()));
        QVERIFY2(QColor(u'#' + m.captured(1)) != back, qPrintable(label->Caption()));
    }
}

void tst_KorvabineView::freeSpaceOfSystemMounts_data()
{
    QTest::addColumn<QString>("folder");
    QTest::newRow("a tmpfs below /dev") << QStringLiteral("/dev/shm");
    QTest::newRow("the kernel's process tree") << QStringLiteral("/proc");
}

// A folder on one of the system's own mounts is no drive, but the bar tells its free space as the
// file system gives it; one without any size says nothing rather than "0 B Free".
void tst_KorvabineView::freeSpaceOfSystemMounts()
{
    QFETCH(QString, folder);
    struct statvfs vfs;
    if (::statvfs(QFile::encodeName(folder).constData(), &vfs) != 0) QSKIP("not mounted here");
    auto pane = NewPane();
    QVERIFY(pane->Adapter()->SetPath(folder));
    pane->RefreshList(true, true, QString());
    const QString shown = pane->DriveFreeLabel()->GetActualText();
    if (vfs.f_blocks == 0) {
        QCOMPARE(shown, QString());
    } else {
        QVERIFY2(shown.contains(QStringLiteral("Free")), qPrintable(shown));
        if (vfs.f_bavail > 0) QVERIFY2(!shown.startsWith(QStringLiteral("0 B")), qPrintable(shown));
    }
}

// The path tree beside the list follows the pane, and a folder picked in it opens in the list;
// hidden folders switched on in the tree leave the pane where it was.
void tst_KorvabineView::sideTreeFollowsAndSteers()
{
    auto pane = NewPane();
    pane->resize(700, 400);
    pane->show();
    pane->ShowFolderView(true);
    auto *tree = qobject_cast<Kvshelltreeview::TKVShellTreeView *>(pane->FolderView());
    QVERIFY(tree);
    QVERIFY(tree->isVisible());
    QCOMPARE(tree->GetPath(), FRoot);
    QCOMPARE(tree->palette().color(QPalette::Base), pane->ListView()->palette().color(QPalette::Base));
    QCOMPARE(tree->font(), pane->ListView()->font());

    pane->GoToLocalFolder(FRoot + QStringLiteral("/alpha"));
    QCOMPARE(tree->GetPath(), FRoot + QStringLiteral("/alpha"));

    QTreeWidgetItem *beta = tree->FindNode(FRoot + QStringLiteral("/beta"));
    QVERIFY(beta);
    tree->setCurrentItem(beta);
    QCOMPARE(pane->GetPath(), FRoot + QStringLiteral("/beta"));

    pane->FolderViewShowHidden(true);
    QCOMPARE(pane->GetPath(), FRoot + QStringLiteral("/beta"));
    QCOMPARE(tree->GetPath(), FRoot + QStringLiteral("/beta"));

    // The tree's keys are the pane's: a function key reaches the main window.
    FMain->Calls.clear();
    QTest::keyClick(tree, Qt::Key_F5);
    QCOMPARE(FMain->Calls, QStringList({"FuncKey 3"}));

    pane->ShowFolderView(false);
    QVERIFY(!pane->FolderView());
    pane->GoToLocalFolder(FRoot); // a hidden tree is left alone
    QCOMPARE(pane->GetPath(), FRoot);
}

void tst_KorvabineView::followsShownFolderTakenAway_data()
{
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QStringList>("command"); // "@" stands for the pane's test folder
    QTest::addColumn<bool>("tree");
    QTest::addColumn<QString>("after");
    const QStringList removed{"rm", "-rf", "@/alpha/inner"};
    const QStringList moved{"mv", "@/alpha/inner", "@/beta/inner"};
    QTest::newRow("removed") << "/alpha/inner" << removed << false << "/alpha";
    QTest::newRow("removed, side tree shown") << "/alpha/inner" << removed << true << "/alpha";
    QTest::newRow("moved away") << "/alpha/inner" << moved << false << "/alpha";
    QTest::newRow("moved away, side tree shown") << "/alpha/inner" << moved << true << "/alpha";
    QTest::newRow("removed with the folder above")
        << "/alpha/inner" << QStringList{"rm", "-rf", "@/alpha"} << false << "";
}

// Another program takes away the folder the pane shows: the pane (and its side tree) move to the
// nearest folder above it that is left, and show what is there.
void tst_KorvabineView::followsShownFolderTakenAway()
{
    QFETCH(QString, shown);
    QFETCH(QStringList, command);
    QFETCH(bool, tree);
    QFETCH(QString, after);
    auto pane = NewPane();
    pane->resize(700, 400);
    pane->show();
    if (tree) pane->ShowFolderView(true);
    pane->ChangeNotify()->Delay = 50;
    QVERIFY(pane->Adapter()->SetPath(FRoot + shown));
    QCOMPARE(Names(pane->ListView()), (QStringList{"..", "deep.bin"}));
    const QString program = command.takeFirst();
    command.replaceInStrings("@", FRoot);
    QCOMPARE(QProcess::execute(program, command), 0);
    KV_TRY_COMPARE(pane->GetPath(), FRoot + after);
    QVERIFY(!Names(pane->ListView()).contains("deep.bin"));
    if (tree)
        QCOMPARE(qobject_cast<Kvshelltreeview::TKVShellTreeView *>(pane->FolderView())->GetPath(),
                 FRoot + after);
    // It watches where it went.
    Touch(FRoot + after + "/appeared.txt");
    KV_TRY_VERIFY(Names(pane->ListView()).contains("appeared.txt"));
}

// A folder that can be entered but not read is refused with a word, and the pane stays where it
// was. Root reads every folder: the pane runs as an unprivileged child process of this test.
void tst_KorvabineView::unreadableFolderIsRefused()
{
    if (::geteuid() == 0) {
        const QString shared = FDir.path() + "/shared";
        const QString own = FDir.path() + "/nobody";
        QCOMPARE(::chmod(QFile::encodeName(FDir.path()).constData(), 0755), 0);
        for (const char *f :
             {"/shared/locked/inside", "/shared/open", "/nobody/tmp", "/nobody/home", "/nobody/run"})
            QVERIFY(QDir().mkpath(FDir.path() + f));
        QCOMPARE(::chmod(QFile::encodeName(shared + "/locked").constData(), 0711), 0);
        for (const char *f : {"", "/tmp", "/home", "/run"})
            QCOMPARE(::chown(QFile::encodeName(own + f).constData(), kKVTestNobody, kKVTestNobody), 0);
        QCOMPARE(::chmod(QFile::encodeName(own + "/run").constData(), 0700), 0);
        if (const QString why = KVNobodyCannotReach({QCoreApplication::applicationFilePath(), own, shared});
            !why.isEmpty())
            QSKIP(qPrintable(why));
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("KV_TEST_SHARED", shared);
        env.insert("TMPDIR", own + "/tmp");
        env.insert("HOME", own + "/home");
        env.insert("XDG_RUNTIME_DIR", own + "/run");
        env.insert("ASAN_OPTIONS", "detect_leaks=0");
        child.setProcessEnvironment(env);
        child.setWorkingDirectory(own);
        child.setProcessChannelMode(QProcess::MergedChannels);
        const QString nobody = QString::number(kKVTestNobody);
        child.start("setpriv", {"--reuid=" + nobody, "--regid=" + nobody, "--clear-groups",
                                QCoreApplication::applicationFilePath(), "tst_KorvabineView",
                                "unreadableFolderIsRefused"});
        QVERIFY(KVWaitForProcess(child));
        const QByteArray output = child.readAll();
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, output.constData());
        QVERIFY2(output.contains("PASS   : tst_KorvabineView::unreadableFolderIsRefused()"),
                 output.constData());
        return;
    }
    const QString shared = qEnvironmentVariable("KV_TEST_SHARED");
    if (shared.isEmpty()) QSKIP("needs a folder of another user that it may enter but not read");
    auto pane = NewPane();
    QVERIFY(pane->Adapter()->SetPath(shared));
    TKVFileListView *list = pane->ListView();
    const int locked = list->FileList()->Find(QStringLiteral("locked"));
    QVERIFY(locked >= 0);
    list->SetItemIndex(locked);
    const int history = pane->History()->Last();
    QString told;
    KVWhenModal([&](QWidget *Box) {
        if (auto *box = qobject_cast<QMessageBox *>(Box)) told = box->windowTitle() + " | " + box->text();
        Box->close();
    });
    pane->ListViewExecute(list->GetItemFocused());
    QCOMPARE(pane->GetPath(), shared);
    KV_TRY_VERIFY(!told.isEmpty());
    QVERIFY2(told.startsWith(shared + "/locked | "), qPrintable(told));
    QCOMPARE(Names(list), (QStringList{"..", "locked", "open"}));
    QCOMPARE(list->GetItemFocused()->GetFileName(), QStringLiteral("locked"));
    QCOMPARE(pane->History()->Last(), history);
    // A folder it can read opens as ever.
    pane->ListViewExecute(list->FileList()->GetItems(list->FileList()->Find(QStringLiteral("open"))));
    QCOMPARE(pane->GetPath(), shared + "/open");
}

void tst_KorvabineView::refusedServerFolderLeavesForOneListed_data()
{
    QTest::addColumn<QStringList>("refused"); // besides the pane's folder, /srv/x/gone
    QTest::addColumn<QStringList>("unlisted");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QStringList>("names");
    const QStringList above{"/srv/x", "/srv", "/"};
    // clang-format off
    QTest::newRow("the folder above") << QStringList() << QStringList() << "/home/u" << "/srv/x" << QStringList{"..", "xin.txt"};
    QTest::newRow("one not listed passed over") << QStringList() << QStringList{"/srv/x"} << "/home/u" << "/srv" << QStringList{"..", "srvin.txt"};
    QTest::newRow("the start folder, none above listed") << QStringList{"/srv/x", "/srv"} << QStringList{"/"} << "/home/u" << "/home/u" << QStringList{"..", "uin.txt"};
    QTest::newRow("the root entered, not listed, no start folder") << QStringList{"/srv/x", "/srv"} << QStringList{"/"} << "" << "/" << QStringList();
    QTest::newRow("nothing") << above + QStringList{"/home/u"} << QStringList() << "/home/u" << "/srv/x/gone" << QStringList();
    QTest::newRow("nothing, the start folder not listed") << above << QStringList{"/home/u"} << "/home/u" << "/home/u" << QStringList{".."};
    // clang-format on
}

// A server refuses the folder a pane shows when it is listed again: the pane shows the nearest
// folder above that the server lists, else the folder the login started in; and whatever it ends
// in, its path bar, list and counts are that folder's, never the entries of the one it left.
void tst_KorvabineView::refusedServerFolderLeavesForOneListed()
{
    QFETCH(QStringList, refused);
    QFETCH(QStringList, unlisted);
    QFETCH(QString, start);
    QFETCH(QString, shown);
    QFETCH(QStringList, names);
    auto pane = NewPane();
    TRefusingRemote *server = nullptr;
    pane->Adapter()->CreateSource = [&server](TKVAdapterMode Mode) -> std::unique_ptr<TKVFileListEnumerator> {
        if (Mode != amFTP) return nullptr;
        auto made = std::make_unique<TRefusingRemote>();
        server = made.get();
        return made;
    };
    pane->Adapter()->SetMode(amFTP);
    QVERIFY(server);
    QVERIFY(pane->Adapter()->SetPath(QStringLiteral("/srv/x/gone")));
    QCOMPARE(Names(pane->ListView()), (QStringList{"..", "gonein.txt"}));
    server->Refused = refused << QStringLiteral("/srv/x/gone");
    server->Unlisted = unlisted;
    server->Start = start;
    pane->RefreshList(true, true, QString());
    QCOMPARE(pane->GetPath(), shown);
    QCOMPARE(Names(pane->ListView()), names);
    QVERIFY(pane->PathLabel());
    QString bar = QStringLiteral("example.org") + shown;
    if (bar.endsWith(QLatin1Char('/'))) bar.chop(1);
    QCOMPARE(pane->PathLabel()->Path(), bar);
    QVERIFY(pane->FolderInfoLabel());
    const QString counts = KVMarkupTextOnly(pane->FolderInfoLabel()->Caption());
    const int files = int(names.size()) - int(names.count(QStringLiteral("..")));
    QVERIFY2(counts.startsWith(QStringLiteral("Folders: 0, Files: %1").arg(files)), qPrintable(counts));
}

void tst_KorvabineView::typedRemoteAddressGoesToQuickConnect_data()
{
    QTest::addColumn<QString>("address");
    QTest::newRow("ftp") << "ftp://example.org/pub";
    QTest::newRow("sftp") << "sftp://me@example.org:2222/srv/www";
    QTest::newRow("sftp any case") << "SFTP://example.org/";
}

// An address of a remote site typed in the address edit goes to the quick connect as typed; the
// pane is not sent to it as a local path.
void tst_KorvabineView::typedRemoteAddressGoesToQuickConnect()
{
    QFETCH(QString, address);
    auto pane = NewPane();
    const int history = pane->History()->Last();
    pane->EditAddress();
    QLineEdit *edit = pane->AddressEdit();
    QVERIFY(edit && edit->isVisibleTo(pane.get()));
    edit->clear();
    QTest::keyClicks(edit, address);
    QTest::keyClick(edit, Qt::Key_Return);
    QCOMPARE(FMain->Calls, QStringList{QStringLiteral("QuickConnect ") + address});
    QCOMPARE(pane->GetPath(), FRoot);
    QCOMPARE(pane->History()->Last(), history);
}

void tst_KorvabineView::remoteAddressGoesWhereItSays_data()
{
    QTest::addColumn<QString>("typed"); // empty: the edit's text as it opens
    QTest::addColumn<QString>("folder");
    // clang-format off
    QTest::newRow("as shown") << "" << "/pub/linux";
    QTest::newRow("a folder below the one shown") << "example.org/pub/linux/isos" << "/pub/linux/isos";
    QTest::newRow("the host alone") << "example.org" << "/";
    QTest::newRow("a server path") << "/srv/www" << "/srv/www";
    QTest::newRow("a name below the folder") << "isos" << "isos";
    QTest::newRow("a name that begins like the host") << "example.org2/x" << "example.org2/x";
    // clang-format on
}

// A remote pane's address edit shows the host before the folder, as the path bar does: Enter takes
// the pane to the folder the text names, never to a folder named after the host.
void tst_KorvabineView::remoteAddressGoesWhereItSays()
{
    QFETCH(QString, typed);
    QFETCH(QString, folder);
    auto pane = NewPane();
    pane->Adapter()->CreateSource = [](TKVAdapterMode Mode) -> std::unique_ptr<TKVFileListEnumerator> {
        if (Mode == amFTP) return std::make_unique<TFakeRemote>();
        return nullptr;
    };
    pane->Adapter()->SetMode(amFTP);
    QVERIFY(pane->Adapter()->SetPath(QStringLiteral("/pub/linux")));
    pane->EditAddress();
    QLineEdit *edit = pane->AddressEdit();
    QVERIFY(edit && edit->isVisibleTo(pane.get()));
    QCOMPARE(edit->text(), QStringLiteral("example.org/pub/linux"));
    if (!typed.isEmpty()) {
        edit->clear();
        QTest::keyClicks(edit, typed);
    }
    QTest::keyClick(edit, Qt::Key_Return);
    QCOMPARE(pane->GetPath(), folder);
}

// One picture per drive type, the one the drive rows show, sharp on a screen of ratio 2.
void tst_KorvabineView::driveButtonsShowTheirTypes()
{
    TFixtureDrives drives;
    // The offscreen platform knows no icon folders; the desktop's give the theme the program
    // falls back to, as on a real screen.
    const QStringList oldPaths = QIcon::themeSearchPaths();
    const QString oldTheme = QIcon::themeName();
    const QString oldFallback = QIcon::fallbackThemeName();
    auto restore = qScopeGuard([&] {
        QIcon::setThemeSearchPaths(oldPaths);
        QIcon::setThemeName(oldTheme);
        QIcon::setFallbackThemeName(oldFallback);
    });
    QStringList paths = oldPaths;
    for (const QString &data : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation))
        paths << data + QStringLiteral("/icons");
    QIcon::setThemeSearchPaths(paths);
    FSetting->sdrivebtns = true;
    auto pane = NewPane();
    QVERIFY(pane->DriveBar());
    QList<TKVImageButton *> buttons = pane->DriveBar()->findChildren<TKVImageButton *>();
    std::sort(buttons.begin(), buttons.end(), [](auto *A, auto *B) { return A->x() < B->x(); });
    QCOMPARE(buttons.size(), Korvabine::KVDriveList->GetCount());
    QHash<int, QImage> byType;
    for (int i = 0; i < buttons.size(); ++i) {
        const int type = Korvabine::KVDriveList->GetItems(i)->DriveType;
        const QImage picture = buttons[i]->Image();
        QVERIFY(!picture.isNull());
        if (byType.contains(type)) {
            QCOMPARE(picture, byType.value(type));
            continue;
        }
        for (const QImage &other : std::as_const(byType))
            QVERIFY2(picture != other, qPrintable(Korvabine::KVDriveList->GetItems(i)->Root));
        byType.insert(type, picture);
    }
    QCOMPARE(byType.size(), 5); // fixed, removable, optical, network, RAM
    KVSaveShotsAtRatios(pane->DriveBar(), QStringLiteral("drive-buttons"));
    // The icon alone: drawn from device pixels at ratio 2, not a 16-pixel picture blown up.
    buttons[0]->SetShowText(false);
    const QImage x2 = KVSaveShotsAtRatios(buttons[0], QStringLiteral("drive-icon"));
    if (!x2.isNull()) QVERIFY(KVHasDeviceDetail(x2));
}

// The drive letters are drawn in the skin's "ldrivestext" colour; a skin without "lacurr" shows the
// current folder of the path bar in its default, a grey with red in it.
void tst_KorvabineView::skinColoursReachTheBars()
{
    TFixtureDrives drives;
    const QString conf = FDir.filePath(QStringLiteral("skin/conf.ini"));
    QVERIFY(QDir().mkpath(QFileInfo(conf).path()));
    QFile file(conf);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(
        "DAZUDEDERADIV1.0\nldrivesback=202020\nldrivestext=00FF00\nldriveshot=FF0000\nlaback=141414\n");
    file.close();
    TKVFileSkin skin;
    skin.LoadFromFile(conf);
    Korvabine::KZSkin = &skin;
    auto restore = qScopeGuard([] { Korvabine::KZSkin = nullptr; });
    FSetting->sdrivebtns = true;
    auto pane = NewPane();
    pane->ApplySkin(&skin, false);
    pane->show();
    QVERIFY(QTest::qWaitForWindowExposed(pane.get(), KVTestStallMs));
    TKVShotOnFailure shot(pane.get(), QStringLiteral("skin-colours"));

    // Ink leaning to one colour: letters are smoothed into the background, so their edges are mixed.
    const auto inkOf = [](const QImage &Picture, const QRect &Area,
                          const std::function<bool(const QColor &)> &Is) {
        int count = 0;
        for (int y = Area.top(); y <= Area.bottom(); ++y)
            for (int x = Area.left(); x <= Area.right(); ++x)
                if (Is(Picture.pixelColor(x, y))) ++count;
        return count;
    };
    const auto green = [](const QColor &C) { return C.green() > std::max(C.red(), C.blue()) + 100; };
    const QList<TKVImageButton *> buttons = pane->DriveBar()->findChildren<TKVImageButton *>();
    QVERIFY(!buttons.isEmpty());
    // A button under the pointer draws its letter in the hot colour: none is.
    for (TKVImageButton *button : buttons) {
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(button, &leave);
    }
    const QImage bar = pane->DriveBar()->grab().toImage();
    for (const TKVImageButton *button : buttons) {
        // The caption lies right of the 16-pixel icon.
        const QRect caption = button->geometry().adjusted(17, 0, 0, 0);
        QVERIFY2(inkOf(bar, caption, green) > 0, qPrintable(button->Caption()));
    }

    // The rest of the path is grey: the only coloured ink is the current folder's.
    const QImage path = pane->PathLabel()->grab().toImage();
    QVERIFY(inkOf(path, path.rect(), [](const QColor &C) { return C.red() >= C.blue() + 20; }) > 0);
    QCOMPARE(inkOf(path, path.rect(), [](const QColor &C) { return C.blue() >= C.red() + 10; }), 0);
}

// The first divider lists the volumes, each with its type's icon: another volume opens at the
// folder last used there. Inner dividers list folders with their icons (a link with its emblem).
void tst_KorvabineView::pathMenusListVolumesAndFolders()
{
    TFixtureDrives drives;
    FSetting->drivehistory.append(QStringLiteral("/media/usb=") + FRoot + QStringLiteral("/beta"));
    QVERIFY(QFile::link(FRoot + QStringLiteral("/alpha"), FRoot + QStringLiteral("/zlink")));
    auto pane = NewPane();
    TKVPathMenuList list;
    pane->PathGetDropDownList(0, QStringLiteral("/"), list);
    QCOMPARE(list.size(), Korvabine::KVDriveList->GetCount());
    int usb = -1;
    for (int i = 0; i < list.size(); ++i) {
        const pruvoShell::TKVDriveInfo *drive = Korvabine::KVDriveList->GetItems(i);
        QCOMPARE(list[i].Caption, drive->Name);
        QVERIFY(!list[i].Icon.isNull());
        QCOMPARE(list[i].Path,
                 drive->Root == QLatin1String("/media/usb") ? FRoot + QStringLiteral("/beta") : drive->Root);
        if (drive->Root == QLatin1String("/media/usb")) usb = i;
    }
    QVERIFY(usb >= 0);
    QCOMPARE(list[usb].Caption, QStringLiteral("USB STICK"));

    // Picked from the bar's own menu.
    QMenu *menu = pane->PathLabel()->FillDropDownMenu(0);
    QVERIFY(menu);
    menu->actions().at(usb)->trigger();
    QCOMPARE(pane->GetPath(), FRoot + QStringLiteral("/beta"));

    list.clear();
    pane->PathGetDropDownList(2, FRoot, list);
    QStringList names;
    for (const TKVPathMenuItem &item : std::as_const(list)) {
        names << item.Caption;
        QVERIFY(!item.Icon.isNull());
        QVERIFY(item.Path.isEmpty());
    }
    std::sort(names.begin(), names.end());
    QCOMPARE(names, QStringList({"alpha", "beta", "zlink", "{odd}"}));
    const auto iconOf = [&](const QString &Name) {
        for (const TKVPathMenuItem &item : std::as_const(list))
            if (item.Caption == Name) return item.Icon.pixmap(16, 16).toImage();
        return QImage();
    };
    QCOMPARE(iconOf("alpha"), iconOf("beta"));
    QVERIFY(iconOf("zlink") != iconOf("alpha"));

    // Archives have no folder menus; so the volume menu stays a local pane's.
    KVSaveShotsAtRatios(pane->PathLabel(), QStringLiteral("path-bar"));
}

// The address edit completes folder names as the folder-tree window does; Enter in the list of
// names takes the name, and the next Enter opens the folder.
void tst_KorvabineView::addressCompletesPaths()
{
    auto pane = NewPane();
    pane->show();
    pane->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(pane.get(), KVTestStallMs));
    pane->EditAddress();
    QLineEdit *edit = pane->AddressEdit();
    QVERIFY(edit && edit->isVisible());
    QCompleter *completer = edit->completer();
    QVERIFY(completer);
    edit->clear();
    QTest::keyClicks(edit, FRoot + QStringLiteral("/alp"));
    KV_TRY_VERIFY(completer->popup()->isVisible());
    QCOMPARE(completer->currentCompletion(), FRoot + QStringLiteral("/alpha"));
    // The edit stays while the names are shown.
    QVERIFY(edit->isVisible());
    QTest::keyClick(completer->popup(), Qt::Key_Down);
    QTest::keyClick(completer->popup(), Qt::Key_Return);
    KV_TRY_COMPARE(edit->text(), FRoot + QStringLiteral("/alpha"));
    QVERIFY(edit->isVisible());
    QTest::keyClick(edit, Qt::Key_Return);
    QCOMPARE(pane->GetPath(), FRoot + QStringLiteral("/alpha"));
    QVERIFY(!edit->isVisible());

    // A whole name typed while the names are up: one Enter goes there.
    pane->EditAddress();
    edit->clear();
    QTest::keyClicks(edit, FRoot + QStringLiteral("/beta"));
    KV_TRY_VERIFY(completer->popup()->isVisible());
    QTest::keyClick(completer->popup(), Qt::Key_Return);
    QCOMPARE(pane->GetPath(), FRoot + QStringLiteral("/beta"));
    QVERIFY(!edit->isVisible());
    QVERIFY(!completer->popup()->isVisible());
}

QTEST_MAIN(tst_KorvabineView)
#include "tst_KorvabineView.moc"

// A click on the folder label shows the folder's properties, one on the drive labels those of the
// drive's root.
void tst_KorvabineView::infoLabelsOpenProperties()
{
    auto pane = NewPane();
    const QString root = pruvoShell::RootPath(FRoot);
    const QList<std::pair<TKVLabel *, QString>> cases = {
        {pane->FolderInfoLabel(), FRoot}, {pane->DriveNameLabel(), root}, {pane->DriveFreeLabel(), root}};
    for (const auto &[label, path] : cases) {
        QVERIFY(label);
        label->resize(qMax(label->width(), 10), qMax(label->height(), 10));
        QTest::mouseClick(label, Qt::LeftButton, {}, QPoint(2, 2));
        auto *dialog = pane->findChild<TKVPropertiesDialog *>();
        QVERIFY2(dialog, qPrintable(path));
        QCOMPARE(dialog->Info().Paths, QStringList{path});
        QVERIFY(dialog->isVisible());
        delete dialog;
    }
}
