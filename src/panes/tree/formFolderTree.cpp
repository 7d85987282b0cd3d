/*
 * Builds and runs a modal folder picker around a TKVFolderTreeView. The window has a toolbar of
 * menus and special-folder buttons, an address box with OK and Cancel, a column of drive buttons
 * and a function-key bar. The constructor lays out the widgets, then builds menus and keys,
 * applies stored settings, adds drive and favourite entries and wires the view's callbacks.
 * Execute loads the drive history, runs the dialog and returns FPath, which is empty unless
 * SelectPath accepted a folder. Delete, rename and new-folder act on the focused item and change
 * the cache only after the file system has changed. done holds the window open while a scan runs
 * and saves once on close.
 */
#include "panes/tree/formFolderTree.h"

#include "controls/KVButtonBar.h"
#include "controls/KVLabelMarkup.h"
#include "controls/KVPaintPanel.h"
#include "core/KVLangManager.h"
#include "core/KorvabineStartup.h"
#include "core/KorvabineUtils.h"
#include "core/formGetText.h"
#include "core/formMsgBox.h"
#include "panes/tree/KVFolderTreeRules.h"
#include "panes/tree/KVFolderTreeView.h"
#include "panes/tree/formSearchFolder.h"
#include "panes/tree/formTreeScan.h"
#include "settings/KVFolderFavorites.h"
#include "settings/KorvabineSetting.h"
#include "shell/KVDriveList.h"
#include "shell/KVFileTypes.h"
#include "shell/KVPropertiesDialog.h"
#include "shell/KVShellUtils.h"
#include "shell/KVSysImageList.h"
#include "shell/KVTextUtils.h"
#include "shell/KVTrash.h"
#include "shell/KVTrashTexts.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindowStateChangeEvent>

#include <cerrno>
#include <cstdio>
#include <sys/stat.h>

using namespace Kvfoldertreeview;
using Korvabine::KZSetting;

namespace {

// Returns the translated text for Key, with Default as the fallback text.
QString treeLang(const char *Key, const char *Default)
{
    return Korvabine::KVLoadStr(QLatin1String(Key), QLatin1String(Default));
}

// The drives in their list order: the program's list, or one read now when there is none.
std::vector<pruvoShell::TKVDriveInfo> folderTreeDrives()
{
    // Copies each drive's info out. When the program has no list, a temporary list is built and
    // refreshed, and unique_ptr frees it on return.
    std::vector<pruvoShell::TKVDriveInfo> out;
    std::unique_ptr<pruvoShell::TKVDriveList> own;
    pruvoShell::TKVDriveList *list = Korvabine::KVDriveList.get();
    if (!list) {
        own = std::make_unique<pruvoShell::TKVDriveList>(true);
        own->Refresh();
        list = own.get();
    }
    for (int i = 0; i < list->GetCount(); ++i)
        out.push_back(*list->GetItems(i));
    return out;
}

// The main window: the outermost window above Owner. The destination chooser, the file splitter
// and the favourites organiser open the tree from dialogs of their own over it.
QWidget *mainWindowOf(QWidget *Owner)
{
    // Each step goes to the parent's window, so a chain of nested dialogs is climbed until a
    // window without a parent is reached.
    QWidget *w = Owner ? Owner->window() : nullptr;
    while (w && w->parentWidget())
        w = w->parentWidget()->window();
    return w;
}

// Returns true only when Yes is chosen. The warning icon marks the permanent delete, and the
// question icon marks the move to the Trash.
bool defaultConfirmDelete(QWidget *, const QString &Path, bool Recycle)
{
    const QString text =
        Recycle ? Korvabine::KVFormat(
                      treeLang("MSG_TREE_RECYCLE", "Move the folder %s and everything in it to the Trash?"),
                      QDir::toNativeSeparators(Path))
                : Korvabine::KVFormat(treeLang("MSG_TREE_DELETE", "Delete the folder %s and everything in it "
                                                                  "permanently?\nThis cannot be undone."),
                                      QDir::toNativeSeparators(Path));
    return Korvabine::KVMessageBox(QString(), QString(), text,
                                   MB_YESNO | (Recycle ? MB_ICONQUESTION : MB_ICONWARNING)) == IDYES;
}

} // namespace

// OnMoveToTrash reports success only when KVMoveToTrash returns 0. Both callbacks are plain
// members, so a caller can replace them before Execute.
TfFolderTree::TfFolderTree(QWidget *Owner)
    : QDialog(Owner), OnConfirmDelete(defaultConfirmDelete),
      OnMoveToTrash([](const QString &Path) { return pruvoShell::KVMoveToTrash(Path) == 0; })
{
    setObjectName(QStringLiteral("fFolderTree"));
    setWindowTitle(QStringLiteral("Folder Tree"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                   Qt::WindowCloseButtonHint);
    resize(657, 627);

    tbMainMenu = new QToolBar(this);
    tbMainMenu->setObjectName(QStringLiteral("tbMainMenu"));
    tbMainMenu->setToolButtonStyle(Qt::ToolButtonTextOnly);
    tbMainMenu->setIconSize(QSize(16, 16));

    pTop = new TKVPaintPanel(this);
    pTop->setObjectName(QStringLiteral("pTop"));
    pTop->setFixedHeight(29);
    lAddress = new QLabel(QStringLiteral("Path:"), pTop);
    lAddress->setObjectName(QStringLiteral("lAddress"));
    cbAddress = new QComboBox(pTop);
    cbAddress->setObjectName(QStringLiteral("cbAddress"));
    cbAddress->setEditable(true);
    // With NoInsert, pressing Enter does not add the typed text to the list.
    cbAddress->setInsertPolicy(QComboBox::NoInsert);
    btnOk = new QPushButton(QStringLiteral("OK"), pTop);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    // Because OK is the default button, Enter in the address box runs SelectPath on the typed
    // text. Cancel is kept from becoming the default.
    btnOk->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), pTop);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setAutoDefault(false);
    auto *top = new QHBoxLayout(pTop);
    top->setContentsMargins(4, 2, 4, 2);
    top->addWidget(lAddress);
    top->addWidget(cbAddress, 1);
    top->addWidget(btnOk);
    top->addWidget(btnCancel);
    lAddress->setBuddy(cbAddress);

    pMain = new TKVPaintPanel(this);
    pMain->setObjectName(QStringLiteral("pMain"));
    pDrives = new TKVPaintPanel(pMain);
    pDrives->setObjectName(QStringLiteral("pDrives"));
    pDrives->setFixedWidth(43);
    pDrives->OnPaint = [](QObject *, QPainter &P, QRect &R) {
        QLinearGradient g(R.topLeft(), R.topRight());
        g.setColorAt(0, Qt::white);
        g.setColorAt(1, QColor(240, 240, 240));
        P.fillRect(R, g);
    };
    Shape1 = new QFrame(pMain);
    Shape1->setObjectName(QStringLiteral("Shape1"));
    Shape1->setFixedWidth(1);
    Shape1->setAutoFillBackground(true);
    TreeView = new TKVFolderTreeView(pMain);
    TreeView->setObjectName(QStringLiteral("TreeView"));
    TreeView->SetBorderStyle(false);
    TreeView->SetUserColumnWidth(130);
    auto *main = new QHBoxLayout(pMain);
    main->setContentsMargins(0, 0, 0, 0);
    main->setSpacing(0);
    main->addWidget(pDrives);
    main->addWidget(Shape1);
    main->addWidget(TreeView, 1);

    bbFunctions = new TKVButtonBar(this);
    bbFunctions->setObjectName(QStringLiteral("bbFunctions"));
    bbFunctions->SetItems({QStringLiteral("F2=Rename"), QStringLiteral("F3=Find Next"),
                           QStringLiteral("F5=Refresh"), QStringLiteral("F6=Refresh Subfolders"),
                           QStringLiteral("F7=New Folder"), QStringLiteral("F9=Properties")});
    bbFunctions->setFixedHeight(fontMetrics().height() + 10);
    bbFunctions->SetHeadColor(Qt::blue);
    bbFunctions->SetHotColor(Qt::red);
    // Index follows the order given to SetItems above, and FunctionClick maps it to the action.
    bbFunctions->OnClick = [this](QObject *, int Index) { FunctionClick(Index); };

    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    box->addWidget(tbMainMenu);
    box->addWidget(pTop);
    box->addWidget(pMain, 1);
    box->addWidget(bbFunctions);

    // CreateMenus creates pmFavorites, which CreateFavoriteMenus fills. ApplySettings uses
    // TreeView, pDrives and Shape1, which are built above. HookTree comes last, after the drive
    // buttons its OnChangeDrive searches.
    CreateMenus();
    Korvabine::EnableSHAutoComplete(cbAddress, false);
    ApplySettings();
    CreateDriveButtons();
    CreateFavoriteMenus();
    HookTree();

    // OK uses the address text, not the tree's focused item.
    connect(btnOk, &QPushButton::clicked, this, [this] { SelectPath(cbAddress->currentText()); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Keys for the address box and the tree pass through eventFilter first.
    cbAddress->installEventFilter(this);
    TreeView->installEventFilter(this);
    if (Korvabine::KZLang) Korvabine::KZLang->ApplyToForm(QStringLiteral("formFolderTree"), this);
}

TfFolderTree::~TfFolderTree()
{
    // A scan window still open belongs to this window's tree.
    if (fTreeScan) fTreeScan->Finish();
}

void TfFolderTree::CreateMenus()
{
    CreateFolderAndTreeMenus();
    CreateToolbarButtons();
    CreateWindowKeys();
}

void TfFolderTree::CreateFolderAndTreeMenus()
{
    // Each action is also added to the dialog, so its shortcut works while the menu is closed.
    // Slot may be any callable.
    auto add = [this](QMenu *Menu, const QString &Name, const QString &Text, const QString &Key, auto Slot) {
        QAction *a = Menu->addAction(Text);
        a->setObjectName(Name);
        if (!Key.isEmpty()) a->setShortcut(QKeySequence(Key));
        a->setShortcutContext(Qt::WindowShortcut);
        connect(a, &QAction::triggered, this, Slot);
        addAction(a); // the window previews its keys
        return a;
    };
    miFolder = new QMenu(QStringLiteral("Fold&er"), this);
    miFolder->setObjectName(QStringLiteral("miFolder"));
    add(miFolder, "miDelete", "&D. Delete", "Alt+D", [this] {
        // Shift held with the menu deletes for good, as the Delete key does.
        DeleteFolder(!(QApplication::keyboardModifiers() & Qt::ShiftModifier));
    });
    add(miFolder, "miRename", "&R. Rename", "Alt+R", [this] { RenameFolder(); });
    add(miFolder, "miCreateNewFolder", "&F. New Folder", "Alt+K", [this] { NewFolder(); });
    add(miFolder, "miProperties", "&E. Properties", "Alt+Return", [this] { ShowProperties(); });
    miFolder->addSeparator();
    add(miFolder, "miClose", "&C. Close", QString(), [this] { reject(); });

    miTree = new QMenu(QStringLiteral("&Tree"), this);
    miTree->setObjectName(QStringLiteral("miTree"));
    add(miTree, "miExpand", "&E. Expand", "Shift+Right", [this] { ExpandFocused(true, false); });
    add(miTree, "miCollapse", "&C. Collapse", "Shift+Left", [this] { ExpandFocused(false, false); });
    add(miTree, "miExpandRecursive", "&X. Expand All Subfolders", "Ctrl+Right",
        [this] { ExpandFocused(true, true); });
    add(miTree, "miCollapseRecursive", "&A. Collapse All Subfolders", "Ctrl+Left",
        [this] { ExpandFocused(false, true); });
    add(miTree, "miExpandTree", "&T. Expand All", "Ctrl+Alt+Right", [this] { ExpandTree(true); });
    add(miTree, "miCollapseTree", "&P. Collapse All", "Ctrl+Alt+Left", [this] { ExpandTree(false); });
    QMenu *level = miTree->addMenu(QStringLiteral("&V. Expand by Level"));
    level->setObjectName(QStringLiteral("miLevelExpand"));
    // Alt+1 to Alt+5 expand the focused folder by 1 to 5 levels. The action's data holds the
    // count.
    for (int n = 1; n <= 5; ++n) {
        QAction *a = add(level, QStringLiteral("miLevelExpand%1").arg(n), QStringLiteral("&%1 Level").arg(n),
                         QStringLiteral("Alt+%1").arg(n), [this, n] { ExpandByLevel(n); });
        a->setData(n);
    }
    miTree->addSeparator();
    add(miTree, "miSubRefresh", "&S. Refresh Subfolders", "Alt+S", [this] { TreeView->PartRefresh(); });
    add(miTree, "miTreeRefresh", "&F. Refresh All", "Alt+F", [this] { TreeView->Refresh(); });
    miShowHiddenFolder = add(miTree, "miShowHiddenFolder", "&H. Show Hidden Folders", QString(),
                             [this] { ToggleHiddenFolders(); });
    miShowHiddenFolder->setCheckable(true);
    add(miTree, "miFindNext", "&N. Find Next", "Ctrl+L", [this] { TreeView->FindNext(); });
    // Before the menu opens, the check mark is refreshed from the stored setting, or from the view
    // when there is no settings object.
    connect(miTree, &QMenu::aboutToShow, this, [this] {
        miShowHiddenFolder->setChecked(KZSetting ? KZSetting->tshowhidden : TreeView->ShowHiddenFolder());
    });
}

void TfFolderTree::CreateToolbarButtons()
{
    auto menuButton = [this](QMenu *Menu, const QString &Name) {
        auto *b = new QToolButton(tbMainMenu);
        b->setObjectName(Name);
        b->setText(Menu->title());
        b->setMenu(Menu);
        b->setPopupMode(QToolButton::InstantPopup);
        tbMainMenu->addWidget(b);
        return b;
    };
    tbFolder = menuButton(miFolder, QStringLiteral("tbFolder"));
    tbTree = menuButton(miTree, QStringLiteral("tbTree"));
    // The Tree button opens its menu at once (InstantPopup). On press it refreshes the check mark
    // from the view's state.
    connect(tbTree, &QToolButton::pressed, this,
            [this] { miShowHiddenFolder->setChecked(TreeView->ShowHiddenFolder()); });
    tbMainMenu->addSeparator();
    pmFavorites = new QMenu(QStringLiteral("Fa&vorites"), this);
    pmFavorites->setObjectName(QStringLiteral("pmFavorites"));
    tbFavorites = menuButton(pmFavorites, QStringLiteral("tbFavorites"));
    tbMainMenu->addSeparator();
    // Each row holds the object name, the text and the themed icon name. The row index is the tag
    // used by GoToSpecialFolder and by the Ctrl keys in CreateWindowKeys.
    static const char *const special[5][3] = {
        {"tbDesktop", "Desktop", "folder"},         {"tbMyDoc", "Documents", "folder-documents"},
        {"tbMyPic", "Pictures", "folder-pictures"}, {"tbMyMusic", "Music", "folder-music"},
        {"tbMyVideo", "Videos", "folder-videos"},
    };
    pruvoShell::TKVShellImageList icons;
    for (int tag = 0; tag < 5; ++tag) {
        auto *b = new QToolButton(tbMainMenu);
        b->setObjectName(QLatin1String(special[tag][0]));
        b->setToolTip(QLatin1String(special[tag][1]));
        b->setText(QLatin1String(special[tag][1]));
        const int index = icons.GetNamedIconIndex(QLatin1String(special[tag][2]));
        QIcon icon;
        icon.addPixmap(QPixmap::fromImage(icons.GetIcon(index, pruvoShell::sisSmall, 0)));
        icon.addPixmap(QPixmap::fromImage(icons.GetIcon(index, pruvoShell::sisLarge, 0)));
        b->setIcon(icon);
        // When no icon is found, both pixmaps are null, the icon stays null, and the button shows
        // its text instead.
        b->setToolButtonStyle(icon.isNull() ? Qt::ToolButtonTextOnly : Qt::ToolButtonIconOnly);
        connect(b, &QToolButton::clicked, this, [this, tag] { GoToSpecialFolder(tag); });
        tbMainMenu->addWidget(b);
        tbSpecial[tag] = b;
    }
    tbMainMenu->addSeparator();
    tbSearch = new QToolButton(tbMainMenu);
    tbSearch->setObjectName(QStringLiteral("tbSearch"));
    tbSearch->setText(QStringLiteral("Search"));
    connect(tbSearch, &QToolButton::clicked, this, [this] { Search(); });
    tbMainMenu->addWidget(tbSearch);
    // The quick-search text stands at the right end of the toolbar.
    auto *spacer = new QWidget(tbMainMenu);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    tbMainMenu->addWidget(spacer);
    lFindText = new QLabel(tbMainMenu);
    lFindText->setObjectName(QStringLiteral("lFindText"));
    lFindText->setTextFormat(Qt::PlainText);
    lFindText->setContentsMargins(0, 0, 10, 0);
    tbMainMenu->addWidget(lFindText);
}

void TfFolderTree::CreateWindowKeys()
{
    // Window keys that work wherever the focus is.
    auto windowKey = [this](const QString &Key, auto Slot) {
        auto *a = new QAction(this);
        a->setShortcut(QKeySequence(Key));
        a->setShortcutContext(Qt::WindowShortcut);
        connect(a, &QAction::triggered, this, Slot);
        addAction(a);
    };
    windowKey(QStringLiteral("F11"),
              [this] { pmFavorites->popup(tbFavorites->mapToGlobal(tbFavorites->rect().bottomLeft())); });
    windowKey(QStringLiteral("F9"), [this] { ShowProperties(); });
    // These keys follow the tag order: Ctrl+D goes to the desktop and Ctrl+O to videos.
    const char *const specialKeys[5] = {"Ctrl+D", "Ctrl+G", "Ctrl+Q", "Ctrl+S", "Ctrl+O"};
    for (int tag = 0; tag < 5; ++tag)
        windowKey(QLatin1String(specialKeys[tag]), [this, tag] { GoToSpecialFolder(tag); });
    windowKey(QStringLiteral("Ctrl+F"), [this] { Search(); });
}

void TfFolderTree::ApplySettings()
{
    if (!KZSetting) return;
    TKorvabineSetting &s = *KZSetting;
    // When tmainwndsize is set and a main window exists, the picker covers that window. Otherwise
    // it opens maximized or uses the stored rectangle.
    if (QWidget *mainWindow = mainWindowOf(parentWidget()); s.tmainwndsize && mainWindow) {
        setGeometry(mainWindow->geometry());
    } else if (s.tmaximized) {
        setWindowState(Qt::WindowMaximized);
    } else {
        setGeometry(s.treewnd.left, s.treewnd.top, s.treewnd.width, s.treewnd.height);
    }
    TreeView->SetTreeDataFolder(TreeDataFolder(s.userdir));
    TreeView->SetTreeFileInRoot(s.tfileinroot);
    TreeView->SetShowHiddenFolder(s.tshowhidden);
    TreeView->SetUserColumnWidth(s.titemwidth);
    if (!s.treefont.name.isEmpty()) {
        QFont f(s.treefont.name);
        if (s.treefont.size > 0) f.setPointSize(s.treefont.size);
        f.setBold(s.treefont.style & TKVFontSetting::fsBold);
        f.setItalic(s.treefont.style & TKVFontSetting::fsItalic);
        f.setUnderline(s.treefont.style & TKVFontSetting::fsUnderline);
        f.setStrikeOut(s.treefont.style & TKVFontSetting::fsStrikeOut);
        TreeView->setFont(f);
    }
    TreeView->SetSearchAll(true);
    TreeView->SetShowIcon(s.tshowicon);
    TreeView->SetFullRefreshLevel(s.tfullrefreshlevel);
    // Loaded paths are added to the view's exclude set, not put in place of it.
    for (const QString &p : KVLoadTreeExcludes(QDir(s.userdir).filePath(QStringLiteral("treeexcludes.ini"))))
        TreeView->Excludes().insert(p);
    // Without a readable colour file the tree keeps its own colours.
    KVReadTreeColors(QDir(s.userdir).filePath(QStringLiteral("korvabine.col")), TreeView->Colors());
    // The drive column and the divider take their colours after the colour file is read, so they
    // match the tree.
    pDrives->SetColor(TreeView->Colors().BackColor);
    QPalette pal = Shape1->palette();
    pal.setColor(QPalette::Window, TreeView->Colors().LineColor);
    Shape1->setPalette(pal);
}

void TfFolderTree::CreateDriveButtons()
{
    FDriveButtons = new QButtonGroup(this);
    FDriveButtons->setExclusive(true);
    auto *column = new QVBoxLayout(pDrives);
    column->setContentsMargins(1, 0, 1, 0);
    column->setSpacing(2);
    // Buttons are 24 px high, or the font height plus 8 when that is larger.
    const int h = std::max(24, fontMetrics().height() + 8);
    pruvoShell::TKVShellImageList icons;
    for (const pruvoShell::TKVDriveInfo &d : folderTreeDrives()) {
        auto *b = new QToolButton(pDrives);
        b->setCheckable(true);
        b->setAutoRaise(true);
        b->setFixedHeight(h);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        b->setText(d.Letter());
        b->setToolTip(d.Name);
        // These properties let OnChangeDrive find a button by its root and show its name.
        b->setProperty("kvRoot", d.Root);
        b->setProperty("kvName", d.Name);
        const int index = icons.GetDriveIconIndex(d.DriveType);
        QIcon icon;
        icon.addPixmap(QPixmap::fromImage(icons.GetIcon(index, pruvoShell::sisSmall, 0)));
        icon.addPixmap(QPixmap::fromImage(icons.GetIcon(index, pruvoShell::sisLarge, 0)));
        b->setIcon(icon);
        b->setIconSize(QSize(16, 16));
        b->setToolButtonStyle(icon.isNull() ? Qt::ToolButtonTextOnly : Qt::ToolButtonTextBesideIcon);
        // The root is copied so each lambda holds its own value.
        const QString root = d.Root;
        connect(b, &QToolButton::clicked, this, [this, root] { TreeView->SetDrive(root); });
        FDriveButtons->addButton(b);
        column->addWidget(b);
    }
    column->addStretch(1);
}

void TfFolderTree::CreateFavoriteMenus()
{
    // Returns when the menu already has entries, so a second call adds nothing twice. Empty slots
    // are skipped, but each entry keeps its slot number for its data and shortcut.
    if (!pmFavorites->isEmpty() || !KZSetting || !KZSetting->favorites) return;
    const TKVFolderFavorites &fav = *KZSetting->favorites;
    for (int slot = 0; slot < fav.GetCount(); ++slot) {
        if (fav.IsEmpty(slot)) continue;
        const TKVFavoriteItem &f = fav.GetItems(slot);
        QAction *a = pmFavorites->addAction(f.Name);
        a->setData(slot);
        a->setToolTip(f.Path);
        a->setShortcut(QKeySequence(KVFavoriteKeyText(slot)));
        a->setShortcutContext(Qt::WindowShortcut);
        const QString path = f.Path;
        connect(a, &QAction::triggered, this, [this, path] { TreeView->SetPath(path); });
        addAction(a);
    }
}

void TfFolderTree::HookTree()
{
    // The address box follows the tree's focused path.
    TreeView->OnChange = [this](QObject *) { cbAddress->setEditText(TreeView->GetPath()); };
    TreeView->OnSelect = [this](QObject *) { SelectPath(TreeView->GetPath()); };
    TreeView->OnFindChange = [this](QObject *, const QString &Text) {
        FFindText = Text;
        lFindText->setText(Text.toUpper());
    };
    // Checks the button whose root equals Drive and uses its name as the root label. With no
    // match, the label is the last path part. For "/", that part is empty, so Drive itself is
    // used.
    TreeView->OnChangeDrive = [this](QObject *, const QString &Drive, int, int) {
        QString label = QFileInfo(Drive).fileName();
        for (QAbstractButton *b : FDriveButtons->buttons())
            if (b->property("kvRoot").toString() == Drive) {
                b->setChecked(true);
                label = b->property("kvName").toString();
            }
        TreeView->SetRootLabel(label.isEmpty() ? Drive : label);
    };
    // Disables the picker and creates the scan window the first time it is needed.
    TreeView->OnBeforeScan = [this](QObject *) {
        setEnabled(false);
        if (!fTreeScan) fTreeScan = new TfTreeScan(this);
        fTreeScan->setEnabled(true); // the scan window stays usable inside this disabled one
        fTreeScan->show();
    };
    // A Cancel in the scan window reaches the view through SetCancel. processEvents lets both
    // windows repaint and lets that Cancel click arrive during the scan.
    TreeView->OnScan = [this](QObject *, const QString &Folder) {
        if (fTreeScan) {
            if (fTreeScan->FCancel) TreeView->SetCancel(true);
            fTreeScan->ShowFolder(Folder);
        }
        QApplication::processEvents();
    };
    // The scan window is finished and forgotten, so the next scan creates a new one.
    TreeView->OnAfterScan = [this](QObject *) {
        setEnabled(true);
        if (fTreeScan) fTreeScan->Finish();
        fTreeScan = nullptr;
    };
}

// Each drive-history line has the form root=folder. A line with no '=', or with '=' first, is
// ignored. "/mnt/d=/mnt/d/photos" maps the root /mnt/d to /mnt/d/photos. FPath is cleared so that
// a cancel returns an empty string.
QString TfFolderTree::Execute(const QString &StartPath)
{
    if (KZSetting) {
        for (const QString &line : KZSetting->drivehistory) {
            const qsizetype eq = line.indexOf(QLatin1Char('='));
            if (eq > 0) TreeView->DriveFolders().insert(line.left(eq), line.mid(eq + 1));
        }
    }
    FPath.clear();
    if (!StartPath.isEmpty()) TreeView->SetPath(StartPath);
    cbAddress->setEditText(TreeView->GetPath());
    TreeView->setFocus();
    exec();
    return FPath;
}

// Accepts only an absolute path that names an existing folder, stored cleaned: "/home/u/../u/"
// becomes "/home/u". accept ends exec in Execute.
bool TfFolderTree::SelectPath(const QString &Path)
{
    const QString path = Path.trimmed();
    if (!path.isEmpty() && Korvabine::KVIsAbsolutePath(path) && pruvoShell::FolderExists(path)) {
        FPath = QDir::cleanPath(path);
        accept();
        return true;
    }
    Korvabine::KVMessageBox(QString(), QString(), treeLang("KVSTR_TREE_INVALIDPATH", "Invalid Path"),
                            MB_ICONINFORMATION);
    // Only a folder that is itself gone leaves the cache; a mistyped address changes nothing.
    TKVTreeItem *focused = TreeView->GetFocused();
    // The root item is never removed, even when its folder is missing.
    if (focused && focused != TreeView->Items()->Root() && !pruvoShell::FolderExists(focused->GetFullPath()))
        TreeView->Items()->Delete(focused);
    return false;
}

namespace {
TKVFolderTreeDeleter GFolderTreeDeleter = nullptr;

// Returns 0 on success or an error code. An installed deleter replaces this logic entirely. A
// failed removeRecursively is reported as AccessDenied.
quint32 deleteForGood(const QString &Path)
{
    if (GFolderTreeDeleter) return GFolderTreeDeleter(Path);
    // The cached folder may have been replaced by a link: only the link goes then.
    struct stat st;
    const QByteArray native = KVEncodeName(Path);
    if (::lstat(native.constData(), &st) == 0 && !S_ISDIR(st.st_mode))
        return ::unlink(native.constData()) == 0 ? 0 : KVErrnoToError(errno);
    return QDir(Path).removeRecursively() ? 0 : KVError::AccessDenied;
}
} // namespace

// Passing nullptr restores the built-in delete.
void KVSetFolderTreeDeleter(TKVFolderTreeDeleter Deleter)
{
    GFolderTreeDeleter = Deleter;
}

// Refuses when no item is focused, for the tree's root item, and for a drive root, where RootPath
// returns the path unchanged. A permanent delete is first checked against the Trash refusal, then
// the user is asked to confirm.
bool TfFolderTree::DeleteFolder(bool Recycle)
{
    TKVTreeItem *focused = TreeView->GetFocused();
    if (!focused || focused == TreeView->Items()->Root()) return false;
    const QString path = focused->GetFullPath();
    if (pruvoShell::RootPath(path) == path) return false;
    if (!Recycle && Korvabine::KVRefuseDeleteInTrash(this, {path})) return false;
    if (OnConfirmDelete && !OnConfirmDelete(this, path, Recycle)) return false;
    bool done;
    if (Recycle) {
        // A folder that cannot go to the Trash stays; it is never deleted instead.
        done = OnMoveToTrash && OnMoveToTrash(path);
        // When the move fails, the reason from KVUnusableTrashText is shown if there is one;
        // otherwise a generic access-denied message appears.
        if (const QString why = done ? QString() : pruvoShell::KVUnusableTrashText(path); !why.isEmpty())
            Korvabine::KVMessageBoxOver(this, QString(), QString(), KVEscapeLabelText(why),
                                        MB_OK | MB_ICONERROR);
        else if (!done)
            Korvabine::ErrorMessage(KVError::AccessDenied, QString(), false);
    } else {
        const quint32 code = deleteForGood(path);
        done = code == 0;
        if (!done) Korvabine::ErrorMessage(code, QString(), false);
    }
    // The folder's existence decides, not done. If the folder is still there after a partial
    // delete, the item stays and false is returned.
    if (pruvoShell::FileExists(path)) return false;
    // Focus may have moved while the dialogs were open, so the saved pointer is used only if that
    // item is still focused.
    if (TreeView->GetFocused() == focused) TreeView->Items()->Delete(focused);
    return done;
}

void TfFolderTree::RenameFolder()
{
    TKVTreeItem *focused = TreeView->GetFocused();
    // Level 0, or an item without a parent, is the tree's root and cannot be renamed.
    if (!focused || focused->FLevel == 0 || !focused->FParent) return;
    if (Korvabine::KVRefuseRenameInTrash(this, {focused->GetFullPath()})) return;
    const QString prompt = Korvabine::KVFormat(
        treeLang("MSG_RENAME", "Type a new file name.(\\/:*?\"<>| characters cannot be used.)\n\n"
                               "<b><c0000FF>%s</c></b> <c666666>(%d / %d)</c>"),
        focused->FName.toHtmlEscaped(), 1, 1);
    QString text = focused->FName;
    // Any result other than 1, or an empty name, ends without change.
    if (Korvabine::GetUserText(this, treeLang("RENAME", "Rename"), prompt, text, nullptr, 1) != 1 ||
        text.isEmpty())
        return;
    // The prompt is modal, so focus may have moved in the meantime. An unchanged name does
    // nothing.
    if (TreeView->GetFocused() != focused || text == focused->FName) return;
    const QString from = focused->GetFullPath();
    const QString to = TreeJoin(focused->FParent->GetFullPath(), text);
    // Never over an entry that already has the new name.
    if (pruvoShell::FileExists(to)) {
        Korvabine::ErrorMessage(KVError::AlreadyExists, QString(), false);
        return;
    }
    if (::rename(KVEncodeName(from).constData(), KVEncodeName(to).constData()) != 0) {
        Korvabine::ErrorMessage(KVErrnoToError(errno), QString(), false);
        return;
    }
    // The item is renamed in place and the tree saved, so the cache file matches the disk.
    focused->SetName(text);
    TreeView->Redraw();
    TreeView->SaveTree();
    cbAddress->setEditText(TreeView->GetPath());
}

void TfFolderTree::NewFolder()
{
    TKVTreeItem *focused = TreeView->GetFocused();
    if (!focused || Korvabine::KVRefuseEntryInTrash(this, focused->GetFullPath())) return;
    // The suggested name comes from today's date.
    QString name = KVDateFolderName(QDate::currentDate());
    if (Korvabine::GetUserText(this, treeLang("TITLE_NEWFOLDER", "Create a new folder"),
                               treeLang("MSG_NEWFOLDER", "Type a folder name to be created."), name, nullptr,
                               1) != 1 ||
        name.isEmpty())
        return;
    if (TreeView->GetFocused() != focused) return;
    const QString path = TreeJoin(focused->GetFullPath(), name);
    // Mode 0777 is further limited by the process umask. On failure, errno is turned into the
    // program's error code.
    if (::mkdir(KVEncodeName(path).constData(), 0777) != 0) {
        Korvabine::ErrorMessage(KVErrnoToError(errno), QString(), false);
        return;
    }
    // Opening a folder whose sub-folders were never read reads them anew, the new one with them,
    // and frees the items it had: the new folder is looked up after that.
    focused->Expand(false);
    // Expand may have rebuilt the children, so the new folder is looked up first and only added by
    // hand when it is missing.
    TKVTreeItem *added = TreeView->Items()->Find(path);
    if (!added) added = TreeView->Items()->AddChild(focused, name);
    if (added) TreeView->SetFocused(added);
}

void TfFolderTree::ShowProperties()
{
    if (TKVTreeItem *focused = TreeView->GetFocused()) KVShowPropertiesDialog(this, {focused->GetFullPath()});
}

void TfFolderTree::ExpandByLevel(int Levels)
{
    TKVTreeItem *focused = TreeView->GetFocused();
    if (!focused) return;
    KVExpandByLevel(*TreeView->Items(), focused, Levels);
}

void TfFolderTree::ExpandTree(bool Expand)
{
    // When KVExpandTree returns false, focus and scroll stay as they were.
    if (!KVExpandTree(*TreeView->Items(), Expand)) return;
    if (Expand) {
        if (TreeView->GetFocused()) TreeView->GetFocused()->MakeVisible();
        TreeView->AlignFocused(amCenter);
    } else {
        // After collapsing everything, focus goes to the root, since the focused item may now be
        // hidden.
        TreeView->SetFocused(TreeView->Items()->Root());
    }
}

void TfFolderTree::ExpandFocused(bool Expand, bool Recursive)
{
    TKVTreeItem *focused = TreeView->GetFocused();
    if (!focused) return;
    if (Expand)
        focused->Expand(Recursive);
    else
        focused->Collapse(Recursive);
}

void TfFolderTree::GoToSpecialFolder(int Tag)
{
    static const Korvabine::TKVSpecialFolder folders[5] = {Korvabine::sfDesktop, Korvabine::sfDocuments,
                                                           Korvabine::sfPictures, Korvabine::sfMusic,
                                                           Korvabine::sfVideos};
    // Tags outside 0 to 4 are ignored. An empty path, meaning the folder is unknown, leaves the
    // tree where it is.
    if (Tag < 0 || Tag > 4) return;
    const QString path = Korvabine::KVGetSpecialFolderPath(folders[Tag]);
    if (!path.isEmpty()) TreeView->SetPath(path);
}

void TfFolderTree::ToggleHiddenFolders()
{
    // The stored setting is toggled when it exists, so the choice persists; otherwise the view's
    // own state is toggled.
    const bool show = KZSetting ? !KZSetting->tshowhidden : !TreeView->ShowHiddenFolder();
    if (KZSetting) KZSetting->tshowhidden = show;
    TreeView->SetShowHiddenFolder(show);
}

void TfFolderTree::Search()
{
    auto *search = new TfSearchFolder(this);
    fSearchFolder = search;
    // The search dialog runs modally. Its text becomes the find text even when no path was chosen.
    // The dialog is deleted before the tree moves to the result.
    const QString path = search->Execute(TreeView);
    FFindText = search->cbSearch->text();
    TreeView->DoFindChange(FFindText);
    delete search;
    if (!path.isEmpty()) TreeView->SetPath(path);
}

void TfFolderTree::FunctionClick(int Index)
{
    // The cases follow the button bar order: F2, F3, F5, F6, F7, F9.
    switch (Index) {
    case 0:
        RenameFolder();
        break;
    case 1:
        TreeView->FindNext();
        break;
    case 2:
        TreeView->Refresh();
        break;
    case 3:
        TreeView->PartRefresh();
        break;
    case 4:
        NewFolder();
        break;
    case 5:
        ShowProperties();
        break;
    default:
        break;
    }
}

void TfFolderTree::SetDriveOf(QChar Letter)
{
    // The first button whose letter matches, ignoring case, picks the drive; no match does
    // nothing.
    for (QAbstractButton *b : FDriveButtons->buttons())
        if (b->text().compare(QString(Letter), Qt::CaseInsensitive) == 0) {
            TreeView->SetDrive(b->property("kvRoot").toString());
            return;
        }
}

bool TfFolderTree::TreeKey(QKeyEvent *Event)
{
    const int key = Event->key();
    // The keypad flag is taken out of mods, so keypad keys count as unmodified, and it is kept
    // apart to tell keypad + and - apart.
    const Qt::KeyboardModifiers mods = Event->modifiers() & ~Qt::KeypadModifier;
    const bool keypad = Event->modifiers() & Qt::KeypadModifier;
    if (mods == Qt::ShiftModifier && key >= Qt::Key_A && key <= Qt::Key_Z) {
        SetDriveOf(QChar(key));
        return true;
    }
    // Plain Delete and Shift+Delete both delete permanently here, unlike the menu item, which uses
    // the Trash without Shift.
    if (key == Qt::Key_Delete && (mods == Qt::ShiftModifier || mods == Qt::NoModifier)) {
        DeleteFolder(false);
        return true;
    }
    if (key == Qt::Key_QuoteLeft && mods == Qt::AltModifier) {
        cbAddress->setFocus();
        cbAddress->lineEdit()->selectAll();
        return true;
    }
    // The remaining keys act only with no modifier; anything else goes on to the view.
    if (mods != Qt::NoModifier) return false;
    switch (key) {
    case Qt::Key_Escape:
        reject();
        return true;
    case Qt::Key_Insert:
    case Qt::Key_F7:
        NewFolder();
        return true;
    case Qt::Key_Plus:
    case Qt::Key_Minus:
        if (!keypad) return false;
        ExpandFocused(key == Qt::Key_Plus, false);
        return true;
    case Qt::Key_F2:
        RenameFolder();
        return true;
    case Qt::Key_F3:
        TreeView->FindNext();
        return true;
    case Qt::Key_F5:
        TreeView->Refresh();
        return true;
    case Qt::Key_F6:
        TreeView->PartRefresh();
        return true;
    default:
        return false;
    }
}

bool TfFolderTree::eventFilter(QObject *Watched, QEvent *Event)
{
    // A key TreeKey handles is consumed. Escape in the address box closes the picker instead of
    // reaching the combo box.
    if (Watched == TreeView && Event->type() == QEvent::KeyPress) {
        if (TreeKey(static_cast<QKeyEvent *>(Event))) return true;
    } else if (Watched == cbAddress && Event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(Event);
        if (key->key() == Qt::Key_Escape) {
            reject();
            return true;
        }
    }
    return QDialog::eventFilter(Watched, Event);
}

void TfFolderTree::SaveOnClose()
{
    // FClosed makes this run once per window. The geometry is saved only when not maximized, so
    // the last normal size is kept.
    if (FClosed) return;
    FClosed = true;
    if (TreeView->Modified()) TreeView->SaveTree();
    if (!KZSetting) return;
    const bool max = windowState() & Qt::WindowMaximized;
    KZSetting->tmaximized = max;
    if (!max) {
        const QRect g = geometry();
        KZSetting->treewnd = {g.left(), g.top(), g.width(), g.height()};
    }
}

void TfFolderTree::done(int Result)
{
    // A scan that is running ends first; the window closes when it has.
    if (TreeView->Scanning()) {
        TreeView->SetCancel(true);
        return;
    }
    SaveOnClose();
    QDialog::done(Result);
}

void TfFolderTree::changeEvent(QEvent *Event)
{
    // Minimizing the picker minimizes the whole program.
    if (Event->type() == QEvent::WindowStateChange && (windowState() & Qt::WindowMinimized)) {
        // Only visible windows without a parent, other than this one, are minimized.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w != this && w->isVisible() && !w->parentWidget()) w->showMinimized();
    }
    QDialog::changeEvent(Event);
}

namespace Korvabine {
QString KVSelectFolder(const QString &StartPath, const QString &Caption)
{
    // The picker is owned by the active window and recorded in fFolderTree. QPointer turns the
    // delete into a no-op if the form was already destroyed during exec. The result is the chosen
    // path, or empty when cancelled.
    QWidget *owner = QApplication::activeWindow();
    auto *form = new TfFolderTree(owner);
    fFolderTree = form;
    if (!Caption.isEmpty()) form->setWindowTitle(Caption);
    QPointer<TfFolderTree> alive(form);
    const QString path = form->Execute(StartPath);
    delete alive.data();
    return path;
}
} // namespace Korvabine
