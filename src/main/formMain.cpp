/*
 * Builds and runs the main window. The constructor's StartUp picks the user folder and loads the
 * settings, and may end a second copy early. It then creates the shared globals, the panes and the
 * command groups, wires the groups to one another and opens the start folders. Posted messages,
 * mount changes and an application-wide event filter bring job endings, applied settings, drive
 * changes and mouse or key input back to the window. Closing stops running jobs and saves the
 * state. FormDestroy then frees the panes, then the groups, then the globals this window owns.
 * FAbortStart marks a start that ended early.
 */
#include "main/formMain.h"

#include "archive/ArchiveEnumerator.h"
#include "commands/KVShortCutList.h"
#include "controls/KVButtonBar.h"
#include "controls/KVLabelMarkup.h"
#include "controls/KVTabSet.h"
#include "core/KVAsker.h"
#include "core/KVFileSkin.h"
#include "core/KVLangManager.h"
#include "core/KVMessages.h"
#include "core/KVSoundOutput.h"
#include "core/KorvabineStartup.h"
#include "core/formAbout.h"
#include "core/formMsgBox.h"
#include "main/KVMainMenuMap.h"
#include "main/KVOperationDone.h"
#include "main/KVRestoreHotKey.h"
#include "main/KVSingleInstance.h"
#include "main/KVSkinRules.h"
#include "main/KVViewRules.h"
#include "main/formMainArchive.h"
#include "main/formMainCommands.h"
#include "main/formMainCopy.h"
#include "main/formMainFileCommands.h"
#include "main/formMainFileTools.h"
#include "main/formMainNav.h"
#include "main/formMainOptions.h"
#include "main/formMainRemote.h"
#include "main/formMainSkin.h"
#include "main/formMainSplit.h"
#include "main/formMainViews.h"
#include "operations/KVFileOperation.h"
#include "operations/KVOperationAskers.h"
#include "operations/KVPartNames.h"
#include "panes/KVDescriptions.h"
#include "panes/KorvabineView.h"
#include "panes/filelist/KVFileColorMap.h"
#include "panes/filelist/KVFileListView.h"
#include "panes/filelist/KVSelectedFiles.h"
#include "panes/sources/FileSystemEnumerator.h"
#include "panes/sources/ListAdapter.h"
#include "panes/tree/KVTreeListManager.h"
#include "remote/FTPEnumerator.h"
#include "remote/KVFTPEngine.h"
#include "remote/KVFTPSite.h"
#include "remote/KVFTPSitePasswords.h"
#include "settings/KVSettingsFile.h"
#include "settings/KorvabineSetting.h"
#include "shell/KVDriveList.h"
#include "shell/KVDropSource.h"
#include "shell/KVShellChangeNotify.h"
#include "shell/KVShellContextMenu.h"
#include "shell/KVShellUtils.h"
#include "shell/KVTextUtils.h"

#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QUrl>

using namespace Korvabine;
using Kvfilelistview::TKVSelectedFiles;
using Kvfilelistview::TKVWorkingFileList;

namespace {
// Settings files in the order they load; each is loaded on its own so that one that fails is
// known by name and is not written back over at exit.
constexpr int KSettingFiles[] = {KVSettingFiles::Main,        KVSettingFiles::DriveHistory,
                                 KVSettingFiles::Favorites,   KVSettingFiles::CmdHistory,
                                 KVSettingFiles::DestHistory, KVSettingFiles::ExeHistory,
                                 KVSettingFiles::Tabs};

int BoxMessage(QWidget *, const QString &Text, unsigned Style)
{
    // When OnReport is set, the text goes to it instead of a box, and the caller gets IDOK as if
    // the person had pressed OK.
    if (TfMain::OnReport) {
        TfMain::OnReport(Text);
        return IDOK;
    }
    return KVMessageBox(QString(), QString(), Text, Style);
}

// The folders the user set in place of the system's own.
QString SpecialFolderSetting(TKVSpecialFolder Folder)
{
    // Before the settings exist, or for the desktop, the result is empty, which means the folder
    // has no setting.
    if (!KZSetting) return QString();
    switch (Folder) {
    case sfDocuments:
        return KZSetting->path_documents;
    case sfPictures:
        return KZSetting->path_pictures;
    case sfMusic:
        return KZSetting->path_musics;
    case sfVideos:
        return KZSetting->path_videos;
    case sfDownloads:
        return KZSetting->path_downloads;
    case sfDesktop:
        break;
    }
    return QString();
}
} // namespace

TfMain::TfMain(const QStringList &Arguments, QWidget *Parent) : QWidget(Parent)
{
    setObjectName(QStringLiteral("fMain"));
    setWindowTitle(QStringLiteral("korvabine"));
    setMinimumSize(250, 250);
    resize(813, 778);
    // All start-up work happens inside the constructor. When it sets FAbortStart, the window only
    // accepts its close and frees what was made.
    StartUp(Arguments);
}

TfMain::~TfMain()
{
    FormDestroy();
}

void TfMain::StartUp(const QStringList &Arguments)
{
    // This runs first because the later steps use pToolbar, bbFunctions, iVertThumb and pVertBar.
    CreateComponents();
    const TKVStartArguments args =
        KVParseStartArguments(Arguments, [](const QString &Path) { return pruvoShell::FolderExists(Path); });
    FProgramDir = KVProgramDir();
    // This fails only when a user folder was named but cannot be used. The start then ends after
    // the error box.
    if (!ChooseUserDir(args.UserDir)) {
        FAbortStart = true;
        return;
    }

    // The settings become the program's only once this copy is known to be the one that runs.
    auto settings = std::make_unique<TKorvabineSetting>(FUserDir);
    // The settings load into a local owner, so a second copy that stops below frees them without
    // ever setting KZSetting.
    LoadSettings(*settings);
    KVSpecialFolderSetting = SpecialFolderSetting;

    // Single instance: a second copy ends silently, or hands a "--raise" over to the first.
    if (settings->runonce) {
        FSingleInstance = std::make_unique<TKVSingleInstance>(GetTempDirForProgram());
        // Acquire fails when another running copy holds the lock in the program's temp folder.
        if (!FSingleInstance->Acquire()) {
            // Only a start with "--raise" asks the running copy to come forward; otherwise the
            // second copy ends without a word.
            if (args.Raise) TKVSingleInstance::AskToRaise(GetTempDirForProgram());
            FSingleInstance.reset();
            FAbortStart = true;
            return;
        }
        // The copy that holds the lock brings its window back whenever another copy asks.
        FSingleInstance->OnRaise = [this] { RestoreWindow(); };
    }
    // From here KZSetting owns the settings. FOwnsGlobals tells FormDestroy that this window must
    // free them and the other globals it creates.
    KZSetting = settings.release();
    FOwnsGlobals = true;

    FWorkingFiles = std::make_unique<TKVWorkingFileList>();
    FOperations = std::make_unique<TKVOperations>();
    // Files a copy of the program that was killed left waiting beside their targets go.
    KVStartSweepOfDeadPartRecords();
    FDropSource = new TKVDropFileSource(this);
    FLastSelection = std::make_unique<TKVSelectedFiles>(nullptr);
    KZSkin = new TKVFileSkin();
    // Skin problems are collected and shown in one box by ShowStartErrors once the window is up.
    KZSkin->OnInvalidSkin = [this](const QString &Text) { FStartErrors.append(Text); };
    KVDriveList = std::make_unique<pruvoShell::TKVDriveList>(true);
    // The list is filled before any pane is made, so the panes read real drives from the start.
    KVDriveList->Refresh();
    FAsker = std::make_unique<TKVInterfaceAsker>();
    KVInstallOperationAskers(*FAsker, this);

    // The sources every pane may switch to.
    KVRegisterFileSystemSource();
    TKVArchiveEnumerator::Register();
    TKVFTPEnumerator::Register();

    // The manager starts from the saved language.
    KZLang = new TKVLangManager(QString(), KZSetting->lang);
    // The id the manager settled on is stored back, because it may not be the saved one.
    KZSetting->lang = KZLang->LangId;

    const QString skin = KZSetting->skin.isEmpty() ? QStringLiteral("black") : KZSetting->skin;
    // A missing skin name means the "black" skin. LoadBarImages below reads KZSkin->SkinPath, so
    // it must come after this load.
    KZSkin->LoadFromFile(QDir(KVDataDir()).filePath(QStringLiteral("skin/%1/conf.ini").arg(skin)));

    LoadBarImages();
    PlaceWindow();
    ApplyWindowOptions();
    BuildGroups();

    AddView();
    // A negative Pane means the command line chose nothing, so the saved setting decides.
    // Otherwise Pane 1 means two panes.
    SetDualView(args.Pane < 0 ? KZSetting->dualview : args.Pane == 1);
    // This runs after AddView because it reads FViews[0] and that pane's colour map.
    CheckColorMap();

    UpdateLangMenu();
    if (KZLang) KZLang->ApplyToForm(QStringLiteral("formMain"), this);
    FCommandExecutor->UpdateFunctionsText();
    // This must come after BuildGroups, when every group has registered the items it handles.
    FRegistry->DisableUnwiredItems();
    UpdateCommandStates();

    OpenStartFolders(args);
    LoadShortCut();

    HookWindowEvents();
    // From now on ReportProblems shows a box at once, and SetActiveView recomputes the command
    // states.
    FStarted = true;
    // The start folders have put the cursors on entries since the states were first set.
    UpdateCommandStates();
    ShowStartErrors();
    // A multi-rename killed half-way is offered to be finished or undone before anything else.
    FFileCommands->OfferUnfinishedRenames(QString());
}

void TfMain::HookWindowEvents()
{
    // A file job's end arrives as a posted message with the job in WParam; its handler frees the
    // job.
    FMessageTrap.RegisterMessageEvent(
        KVM_FILEOPERATIONDONE, [this](Nqelcore::TMessageTrap *, Nqelcore::TMessage &M) {
            OnFileOperationMessageTrap(reinterpret_cast<TKVBaseOperation *>(M.WParam));
        });

    FMessageTrap.RegisterMessageEvent(
        KVM_APPLYSETTINGS, [this](Nqelcore::TMessageTrap *, Nqelcore::TMessage &M) {
            // The colour map to apply travels in LParam and may be null.
            WMApplySettings(reinterpret_cast<Kvfilelistview::TKVFileColorMap *>(M.LParam));
        });
    FMessageTrap.RegisterMessageEvent(
        KVM_SHORTCUTCHANGED,
        [this](Nqelcore::TMessageTrap *, Nqelcore::TMessage &) { KVMShortCutChanged(); });

    // Mount and unmount events update the drive list and every pane through WMSHChangeNotify.
    FMountWatcher = std::make_unique<pruvoShell::TKVMountWatcher>();
    FMountWatcher->OnDriveAdded = [this](const QString &MountPoint) { WMSHChangeNotify(true, MountPoint); };
    FMountWatcher->OnDriveRemoved = [this](const QString &MountPoint) {
        WMSHChangeNotify(false, MountPoint);
    };

    // The file context menu tells what failed in the program's own box, as the commands do.
    TKVShellMenuHooks shellMenu = ShellMenuHooks();
    // The text is escaped before it reaches the box, because the box reads it as label markup.
    shellMenu.OnError = [](QWidget *, const QString &Text) {
        KVMessageBox(QString(), QString(), KVEscapeLabelText(Text), MB_OK | MB_ICONERROR);
    };
    SetShellMenuHooks(shellMenu);

    // Every event of every object in the application now passes through eventFilter first.
    qApp->installEventFilter(this);
    // About one frame.
    FCommandStatesTimer = new QTimer(this);
    FCommandStatesTimer->setSingleShot(true);
    // The timer is single-shot, so starting it again within 16 ms still gives one
    // UpdateCommandStates.
    FCommandStatesTimer->setInterval(16);
    connect(FCommandStatesTimer, &QTimer::timeout, this, [this] { UpdateCommandStates(); });
}

void TfMain::BuildGroups()
{
    // Every group registers its commands and items as it is built.
    FRegistry = std::make_unique<TKVCommandRegistry>(*this);
    // The registry comes first because every group built after it registers its commands and items
    // there.
    FDestHistory = std::make_unique<TKVDestinationHistory>(*this);
    FRunProgress = std::make_unique<TKVRunProgress>(*this);
    FCommandExecutor = std::make_unique<TKVCommandExecutor>(*this);
    FCopyCommands = std::make_unique<TKVCopyCommands>(*this);
    FRemoteCommands = std::make_unique<TKVRemoteCommands>(*this);
    FViewCommands = std::make_unique<TKVViewCommands>(*this);
    FSkinCommands = std::make_unique<TKVSkinCommands>(*this);
    FNavCommands = std::make_unique<TKVNavCommands>(*this);
    FArchiveCommands = std::make_unique<TKVArchiveCommands>(*this);
    FFileToolCommands = std::make_unique<TKVFileToolCommands>(*this);
    FFileCommands = std::make_unique<TKVFileCommands>(*this);
    FRegistry->OnItem("miExit", [this] { miExitClick(); });
    FRegistry->OnItem("miAbout", [this] { miAboutClick(); });

    // What one group asks of another.
    TKVRemoteCommands *remote = FRemoteCommands.get();
    // These lambdas keep plain group pointers, so a group must not be called through them once
    // FormDestroy has reset it.
    FCommandExecutor->OnFTPQuickConnect = [remote](TKorvabineView *Pane, const QString &Text) {
        remote->FTPQuickConnect(Pane, Text);
    };
    FCommandExecutor->OnFTPIsPlainFTP = [remote](TKorvabineView *Pane) {
        return remote->FTPIsPlainFTP(Pane);
    };
    FCommandExecutor->OnFTPSendCommand = [remote](TKorvabineView *Pane, const QString &Text) {
        remote->FTPSendCommand(Pane, Text);
    };
    FCommandExecutor->OnPaneKey = [remote](const QString &Name) { return remote->UnconnectedPaneKey(Name); };
    FSkinCommands->OnWorkFolderImages = [this](const QString &Unset, const QString &Over,
                                               const QString &Set) {
        FNavCommands->UpdateWorkFolderButtons(true, Unset, Over, Set);
    };
    FCopyCommands->OnFTPPut = [remote](int Source, int Remote) { remote->FTPPut(Source, Remote); };
    FCopyCommands->OnFTPGet = [remote](int Remote, const QString &Folder) { remote->FTPGet(Remote, Folder); };
    FCopyCommands->OnRecycleBinOpen = [this] { FNavCommands->miRecycleBinClick(); };
    FSkinCommands->OnRecycleBinClick = [this](Qt::KeyboardModifiers Keys) {
        FCopyCommands->RecycleBinClick(Keys);
    };
    FNavCommands->OnGetFavoritesButton = [this]() -> QWidget * { return FSkinCommands->FavoritesButton(); };

    FSplitCommands = std::make_unique<TKVSplitCommands>(*this);
    FOptionsCommands = std::make_unique<TKVOptionsCommands>(*this);
    FOptionsCommands->OnApplySettings = [this](Kvfilelistview::TKVFileColorMap *ColorMap) {
        ApplySettings(ColorMap);
    };
    FFileToolCommands->OnFTPChangeAttributes = [remote] { remote->FTPChangeAttributes(); };
    FFileToolCommands->OnExtractArchive = [this](const QString &Archive, const QString &Folder,
                                                 const QStringList &Names, int &Answer, int Mode) {
        FArchiveCommands->ExtractArchive(Archive, Folder, Names, Answer, Mode);
    };
    // The file commands reach the shortcut list owned by the executor only through this getter, at
    // the time they need it.
    FFileCommands->OnGetShortCutList = [this] { return FCommandExecutor->FShortCutList.get(); };
    FFileCommands->OnShortCutChanged = [this] { KVMShortCutChanged(); };
    FFileCommands->OnDrivesChanged = [this] { DrivesChanged(); };
}

bool TfMain::ChooseUserDir(const QString &Argument)
{
    const TKVUserDir dir = KVChooseUserDir(Argument);
    // A user folder that was named but cannot be used ends the start with an error box naming its
    // absolute path.
    if (!Argument.isEmpty() && dir.Path.isEmpty()) {
        BoxMessage(this,
                   QStringLiteral("\"%1\"\n%2")
                       .arg(KVAbsolutePath(FProgramDir, Argument), ErrorMessageText(3, false)),
                   MB_OK | MB_ICONERROR);
        return false;
    }
    if (dir.Path.isEmpty()) {
        // Nowhere to keep settings: the run goes on with the defaults and says so.
        FUserDir = QDir(FProgramDir).filePath(QStringLiteral("userdata"));
        FStartErrors.append(dir.Error);
        return true;
    }
    FUserDir = dir.Path;
    // A newly made user folder gets the default settings files from the data folder's "default"
    // folder.
    if (dir.CopyDefaults)
        CopyDefaultSettingFiles(QDir(KVDataDir()).filePath(QStringLiteral("default")), FUserDir);
    return true;
}

void TfMain::LoadSettings(TKorvabineSetting &Settings)
{
    // A file that fails here is remembered by the settings themselves, which then never write it
    // over: applied preferences and the exit save keep to that one rule.
    for (int file : KSettingFiles)
        if (!Settings.LoadFile(file)) FStartErrors.append(Settings.Errors());
}

void TfMain::CheckColorMap()
{
    // The panes read the colour map themselves and go on with the basic colours when they cannot.
    const QString file = QDir(FUserDir).filePath(QStringLiteral("korvabine.col"));
    // Nothing is checked without a left pane, without a colour file, or when the pane has already
    // taken a colour map file.
    if (!FViews[0] || !QFileInfo::exists(file) || !FViews[0]->ListView()->ColorMapFile().isEmpty()) return;
    QByteArray bytes;
    QString error;
    if (KVReadSideFile(file, bytes, &error)) error = file + QStringLiteral(": the colours cannot be read.");
    // From here on, ApplySettings never saves over the colour file during this run.
    FColorMapRefused = true;
    ReportProblems({error + QStringLiteral(" It is left as it is.")});
}

void TfMain::ReportProblems(const QStringList &Texts)
{
    if (Texts.isEmpty()) return;
    // Problems found before the window is up are collected for the single start box; later ones
    // show at once.
    if (!FStarted) {
        FStartErrors.append(Texts);
        return;
    }
    BoxMessage(this, Texts.join(u'\n'), MB_OK | MB_ICONWARNING);
}

void TfMain::ShowStartErrors()
{
    if (FStartErrors.isEmpty()) return;
    BoxMessage(this, FStartErrors.join(u'\n'), MB_OK | MB_ICONWARNING);
}

void TfMain::LoadBarImages()
{
    // A picture that is missing or does not read leaves its place without one.
    const QDir skin(KZSkin->SkinPath);
    QImage image = KVLoadImageFile(skin.filePath(QStringLiteral("vertthumb.png")));
    // A pixmap or image is set only when the file read, so a missing picture leaves the widget as
    // built.
    if (!image.isNull()) iVertThumb->setPixmap(QPixmap::fromImage(image));
    image = KVLoadImageFile(skin.filePath(QStringLiteral("bb_back.png")));
    if (!image.isNull()) bbFunctions->SetBackImage(image);
    image = KVLoadImageFile(skin.filePath(QStringLiteral("bb_divider.png")));
    if (!image.isNull()) bbFunctions->SetDividerImage(image);
}

void TfMain::PlaceWindow()
{
    // Without saved bounds this is a first start, sized from the screen under the pointer.
    if (!KZSetting->hasbounds) {
        // A first start fits the window to the screen it opens on, the one under the pointer.
        QScreen *screen = QGuiApplication::screenAt(QCursor::pos());
        // screenAt is null when the pointer is off every screen, so the primary screen is used
        // instead.
        if (!screen) screen = QGuiApplication::primaryScreen();
        if (screen) {
            setGeometry(KVFirstWindowBounds(screen->availableGeometry(), minimumSize()));
            return;
        }
    }
    QRect bounds(KZSetting->left, KZSetting->top, KZSetting->width, KZSetting->height);
    // Saved bounds below the minimum size are grown to it, keeping the saved top-left.
    bounds.setSize(bounds.size().expandedTo(minimumSize()));
    bool onScreen = false;
    for (QScreen *screen : QGuiApplication::screens())
        if (screen->availableGeometry().contains(bounds.topLeft())) onScreen = true;
    if (!onScreen) {
        if (QScreen *screen = QGuiApplication::primaryScreen()) {
            const QRect work = screen->availableGeometry();
            // Bounds that are off every screen are centred on the primary screen. A 1920x1040 work
            // area at 0,0 puts an 813x778 window at 553,131.
            bounds.moveTopLeft(QPoint(work.left() + (work.width() - bounds.width()) / 2,
                                      work.top() + (work.height() - bounds.height()) / 2));
        }
    }
    setGeometry(bounds);
    // Only a saved value of exactly 1 opens the window maximized.
    if (KZSetting->maximized == 1) setWindowState(windowState() | Qt::WindowMaximized);
}

void TfMain::ApplyWindowOptions()
{
    // The alpha is bounded to 0..255 and scaled, so 128 gives about 0.502 opacity.
    setWindowOpacity(KZSetting->usewndalpha ? qBound(0, KZSetting->wndalpha, 255) / 255.0 : 1.0);
    pToolbar->setVisible(KZSetting->stoolbar);
    bbFunctions->setVisible(KZSetting->sbuttonbar);
    pVertBar->setVisible(KZSetting->svertbar);
}

void TfMain::OpenStartFolders(const TKVStartArguments &Arguments)
{
    for (int i = 0; i < 2; ++i) {
        // An empty argument or a missing pane is skipped, and the right pane exists only in dual
        // view.
        if (Arguments.Dir[size_t(i)].isEmpty() || !FViews[size_t(i)]) continue;
        FViews[size_t(i)]->Adapter()->SetPath(Arguments.Dir[size_t(i)], true);
    }
}

TKorvabineView *TfMain::GetViews(int Index) const
{
    // Any index outside the panes that exist gives null, so callers can ask for pane 1 in single
    // view.
    return Index >= 0 && Index < FViewCount ? FViews[size_t(Index)] : nullptr;
}

TKorvabineView *TfMain::AddView()
{
    // There are never more than two panes.
    if (FViewCount >= 2) return nullptr;
    auto *view = new TKorvabineView(pViews, this);
    view->setObjectName(QStringLiteral("View%1").arg(FViewCount + 1));
    // FIndex is the pane's slot, 0 for the left pane and 1 for the right.
    view->FIndex = FViewCount;
    FViews[size_t(FViewCount)] = view;
    ++FViewCount;
    view->FDropSource = FDropSource;
    view->FWorkingFiles = FWorkingFiles.get();
    // Each call checks the executor and its OpenUrl again, so a link with no handler returns
    // false.
    view->OpenUrl = [this](const QString &Url) {
        return FCommandExecutor && FCommandExecutor->OpenUrl ? FCommandExecutor->OpenUrl(Url) : false;
    };
    view->Initialize();
    PlaceViews();
    return view;
}

void TfMain::DeleteView(int Index)
{
    TKorvabineView *view = GetViews(Index);
    if (!view) return;
    // The active pane passes to the other one, or becomes null when no other pane exists.
    if (FActiveView == view) FActiveView = GetViews(1 - Index);
    FViews[size_t(Index)] = nullptr;
    // Deleting the left pane of two moves the right one into slot 0. FIndex is set again so the
    // pane knows it is now the left pane.
    if (Index == 0) {
        // The remaining pane becomes the left one.
        std::swap(FViews[0], FViews[1]);
        if (FViews[0]) FViews[0]->FIndex = 0;
    }
    --FViewCount;
    // The pane is deleted only after the slots and count no longer point at it.
    delete view;
}

void TfMain::SetDualView(bool Value)
{
    // The choice is stored, so the next start opens with the same number of panes.
    KZSetting->dualview = Value;
    if (!Value && FViewCount == 2) {
        DeleteView(1);
    } else if (Value && FViewCount == 1) {
        AddView();
    }
    PlaceViews();
    // The four buttons that sync or copy between panes show only in dual view.
    for (const char *name : {"bSyncPathToRight", "bSyncPathToLeft", "bCopyToRight", "bCopyToLeft"})
        if (QWidget *w = reinterpret_cast<QWidget *>(FVertButtons.value(QLatin1String(name))))
            w->setVisible(Value);
    if (iVertThumb) iVertThumb->setVisible(Value);
    if (QAction *a = Item("miDualView")) a->setChecked(Value);
}

void TfMain::OperationCompleted()
{
    if (KZSetting && KZSetting->completesound) {
        // The sound output is made at the first completion that needs it, and then reused.
        if (!FSoundOutput) FSoundOutput = KVCreateSoundOutput(this);
        FSoundOutput->Play(QDir(KVDataDir()).filePath(QStringLiteral("complete.wav")));
    }
    // The window is brought forward whenever a job ends, whether or not the sound plays.
    activateWindow();
}

void TfMain::DrivesChanged()
{
    for (int i = 0; i < FViewCount; ++i) {
        TKorvabineView *view = FViews[size_t(i)];
        // Every pane gets the new drive list, its drive buttons and its drive information.
        view->Adapter()->UpdateDriveList(KVDriveList.get());
        view->UpdateDriveBarButtons(KVDriveList.get());
        view->UpdateDriveInfo();
    }
}

void TfMain::DeleteTempFiles()
{
    // Temp files still on disk are removed, and the list is then emptied so nothing is tried
    // twice.
    for (const QString &file : std::as_const(FTempFiles))
        if (QFileInfo::exists(file)) QFile::remove(file);
    FTempFiles.clear();
}

void TfMain::LoadShortCut()
{
    TKVShortCutList *shortCutList = FCommandExecutor->FShortCutList.get();
    // Items whose tools are absent are marked unavailable before the file is read.
    shortCutList->SetUnavailable(FFileToolCommands->AbsentItems());
    QStringList items;
    // Every action named "mi..." is a menu item the shortcut file may assign a key to.
    for (const QAction *a : findChildren<QAction *>())
        if (a->objectName().startsWith(QLatin1String("mi"))) items.append(a->objectName());
    shortCutList->SetMenuItemNames(items);
    const QString file = QDir(FUserDir).filePath(QStringLiteral("shortcut.ini"));
    if (!shortCutList->LoadFromFile(file)) {
        // A file that exists, or a link that points nowhere, and still fails is refused, so
        // KVMShortCutChanged will not save over it. A missing file is not refused, and the first
        // change creates it.
        FShortCutRefused = QFileInfo::exists(file) || QFileInfo(file).isSymLink();
        QStringList errors = shortCutList->Errors();
        // Only the last error gets the note that the refused file stays untouched.
        if (FShortCutRefused && !errors.isEmpty()) errors.last() += QStringLiteral(" It is left as it is.");
        FStartErrors.append(errors);
    }
    // The keys that did load are applied even when the file failed.
    shortCutList->ApplyToForm(this);
    // Items the file never names keep the keys the form gives them.
    const struct
    {
        const char *Name;
        QKeyCombination Key;
    } fixed[] = {{"miHelp", QKeyCombination(Qt::Key_F1)},
                 {"miShortcut", QKeyCombination(Qt::Key_F12)},
                 {"miSortByColor", QKeyCombination(Qt::ControlModifier | Qt::AltModifier, Qt::Key_C)}};
    for (const auto &f : fixed)
        if (shortCutList->GetShortCut(QLatin1String(f.Name)).toCombined() == 0 ||
            shortCutList->GetShortCut(QLatin1String(f.Name)) == QKeyCombination())
            if (QAction *a = Item(f.Name); a && a->shortcut().isEmpty()) a->setShortcut(f.Key);
}

void TfMain::UpdateLangMenu()
{
    QAction *language = Item("miLanguage");
    if (!language || !language->menu() || !KZLang) return;
    QMenu *menu = language->menu();
    // The language items from an earlier call are found by their property and removed, so calling
    // this again never adds them twice.
    for (QAction *a : menu->actions())
        if (a->property("KVLanguage").toBool()) delete a;
    // The group makes the language items exclusive, so checking one unchecks the others.
    auto *group = new QActionGroup(menu);
    QAction *before = menu->actions().value(0);
    for (int i = 0; i < KZLang->Count(); ++i) {
        const TKVLanguageInfo *info = KZLang->Languages(i);
        auto *item = new QAction(info->DisplayName, menu);
        item->setProperty("KVLanguage", true);
        item->setCheckable(true);
        item->setData(int(info->LangId));
        item->setChecked(qint32(info->LangId) == KZLang->LangId);
        group->addAction(item);
        // Each item goes in before the menu's first other item, so the languages come first and
        // keep the manager's order.
        menu->insertAction(before, item);
        connect(item, &QAction::triggered, this, [this, item] { LanguageClick(item); });
    }
}

void TfMain::LanguageClick(QAction *Item)
{
    // The clicked item stays checked even when no language manager exists.
    Item->setChecked(true);
    if (!KZLang) return;
    KZLang->SetLangId(Item->data().toInt());
    // The setting follows the id the manager actually took.
    KZSetting->lang = KZLang->LangId;
    KZLang->ApplyToForm(QStringLiteral("formMain"), this);
    FCommandExecutor->UpdateFunctionsText();
    // The buttons' hints are the commands' names in the language.
    FSkinCommands->UpdateToolBar();
    for (int i = 0; i < FViewCount; ++i) {
        TKorvabineView *view = FViews[size_t(i)];
        // The panes' texts are read again in the new language, and the lists are repainted.
        view->UpdateFileInfo(view->ListView()->GetItemFocused());
        view->UpdateFolderInfo();
        view->ListView()->Repaint();
    }
}

void TfMain::ApplySettings(Kvfilelistview::TKVFileColorMap *ColorMap)
{
    // The same opacity rule applies as at start, so a change shows at once.
    setWindowOpacity(KZSetting->usewndalpha ? qBound(0, KZSetting->wndalpha, 255) / 255.0 : 1.0);
    FCommandExecutor->UpdateFunctionsText();
    for (int i = 0; i < FViewCount; ++i)
        FViews[size_t(i)]->ApplySettings(KZSetting, ColorMap, false);
    QStringList errors;
    // The main settings file is written now, and its errors are shown in the one box at the end.
    if (!KZSetting->UpdateFile(KVSettingFiles::Main)) errors.append(KZSetting->Errors());
    // A colour map refused at start stays as it is; the colours hold for this run.
    if (ColorMap && !FColorMapRefused &&
        !ColorMap->SaveToFile(QDir(FUserDir).filePath(QStringLiteral("korvabine.col"))))
        errors.append(QDir(FUserDir).filePath(QStringLiteral("korvabine.col")));
    // The restore hot key is grabbed again with the key that is now set.
    if (FRestoreHotKey) FRestoreHotKey->ApplySettings(KZSetting->shortcutkey);
    // Turning runonce on while running tries to take the lock; turning it off lets it go.
    if (KZSetting->runonce && !FSingleInstance) {
        FSingleInstance = std::make_unique<TKVSingleInstance>(GetTempDirForProgram());
        // Another copy may hold it already; this one then keeps running without it.
        if (FSingleInstance->Acquire())
            FSingleInstance->OnRaise = [this] { RestoreWindow(); };
        else
            FSingleInstance.reset();
    } else if (!KZSetting->runonce && FSingleInstance) {
        FSingleInstance.reset();
    }
    // All the failures of this apply show together in one error box.
    if (!errors.isEmpty()) BoxMessage(this, errors.join(u'\n'), MB_OK | MB_ICONERROR);
}

void TfMain::WMApplySettings(Kvfilelistview::TKVFileColorMap *ColorMap)
{
    ApplySettings(ColorMap);
}

void TfMain::WMSHChangeNotify(bool Added, const QString &MountPoint)
{
    if (KVDriveList) {
        // The drive list changes first, so the panes then refresh from the new list; without a
        // list the panes still refresh.
        if (Added)
            KVDriveList->Add(MountPoint);
        else
            KVDriveList->Delete(MountPoint);
    }
    DrivesChanged();
}

void TfMain::KVMShortCutChanged()
{
    TKVShortCutList *shortCutList = FCommandExecutor->FShortCutList.get();
    // A file refused at start stays as it is; the keys hold for this run.
    if (!FShortCutRefused &&
        !shortCutList->SaveToFile(QDir(FUserDir).filePath(QStringLiteral("shortcut.ini"))))
        BoxMessage(this, shortCutList->Errors().join(u'\n'), MB_OK | MB_ICONERROR);
    // The keys take effect whether or not they could be saved.
    shortCutList->ApplyToForm(this);
}

void TfMain::TrayIcon1Click()
{
    RestoreWindow();
}

void TfMain::RestoreWindow()
{
    if (TrayIcon1) TrayIcon1->hide();
    show();
    // The window returns maximized only when it was maximized before it was minimized; changeEvent
    // keeps FRestoreWindowState.
    setWindowState((FRestoreWindowState & Qt::WindowMaximized) ? Qt::WindowMaximized : Qt::WindowNoState);
    raise();
    activateWindow();
}

void TfMain::SetActiveView(TKorvabineView *View)
{
    // The command states are recomputed only when the active pane really changes after start-up.
    const bool changed = FActiveView != View;
    FActiveView = View;
    // Some commands work for some panes only.
    if (changed && FStarted) UpdateCommandStates();
}

void TfMain::OnFileOperationMessageTrap(TKVBaseOperation *Job)
{
    if (!Job) return;
    // The cancel flag is read before anything else, because the guard below frees the job on every
    // way out.
    const bool cancelled = Job->IsCancelled();
    auto *fileJob = qobject_cast<TKVFileOperation *>(Job);
    // The job goes whatever happens below.
    const auto free = qScopeGuard([this, Job] { FOperations->Delete(Job); });
    // A job that is not a file operation is only freed.
    if (!fileJob) return;

    for (int i = 0; i < FViewCount; ++i) {
        TKorvabineView *view = FViews[size_t(i)];
        auto *notify = view->ChangeNotify();
        if (!notify) continue;
        // When a delete's source folder is the folder a pane shows, that pane drops its pending
        // change notices and reads its list again at once. Every other pane only gets its change
        // notifier triggered.
        if (fileJob->FOperationType == otDelete &&
            QDir::cleanPath(fileJob->FSrcFolder) == QDir::cleanPath(view->Adapter()->GetPath())) {
            notify->Clear();
            view->RefreshList(true, true, QString());
        } else {
            notify->Trigger();
        }
    }

    TKVFinishedJob finished;
    finished.Type = int(fileJob->FOperationType);
    finished.Sources = fileJob->FSrcList;
    finished.DestPath = fileJob->FDestPath;
    finished.DestNames = fileJob->FDestNames;
    // The results and folder flags are gathered per source. One missing source record clears all
    // the folder flags, so the plan gets none.
    for (int k = 0; k < fileJob->FSrcList.size(); ++k) {
        finished.Results.push_back(fileJob->GetResult(k));
        const TKVSrcFileInfo *info = fileJob->GetSrcInfo(k);
        if (!info) {
            finished.WasFolder.clear();
            break;
        }
        finished.WasFolder.push_back(info->IsFolder);
    }
    // WasFolder is either one flag per source or empty.
    if (finished.WasFolder.size() != size_t(finished.Sources.size())) finished.WasFolder.clear();
    const TKVFinishedPlan plan = KVPlanFinishedJob(finished, [](const QString &Path, bool &Exists) {
        // A link that points nowhere still exists, and a link to a folder does not count as a
        // folder.
        const QFileInfo info(Path);
        Exists = info.exists() || info.isSymLink();
        return info.isDir() && !info.isSymLink();
    });

    TKVTreeListManager tree;
    // The folder-tree cache follows the job, using the tree data folder in the user folder.
    tree.FTreeFileInRoot = KZSetting->tfileinroot;
    tree.FTreeDataFolder = QDir(FUserDir).filePath(QStringLiteral("treedata"));
    tree.FPaths = plan.TreePaths;
    // A delete removes the cache entries and the comments of the deleted items. A copy or move
    // copies them to the destination, and a move also takes them away from the source.
    if (fileJob->FOperationType == otDelete) {
        if (!tree.FPaths.isEmpty()) tree.Delete();
        DeleteDescription(plan.Items);
    } else {
        if (!tree.FPaths.isEmpty()) tree.Copy(fileJob->FDestPath, fileJob->FOperationType == otMove);
        CopyDescription(plan.Items, fileJob->FDestPath, fileJob->FOperationType == otMove, plan.ArrivalNames);
    }
    // The completion sound and the raise happen only for a job that was not cancelled.
    if (!cancelled) OperationCompleted();
}

void TfMain::showEvent(QShowEvent *Event)
{
    QWidget::showEvent(Event);
    // After an aborted start the window does nothing more on showing.
    if (FAbortStart) return;
    // The tree data folder is created here, so the tree cache always has a place to write.
    QDir().mkpath(QDir(FUserDir).filePath(QStringLiteral("treedata")));
    // The hot key is made at the first show only; each later show applies the key again.
    if (!FRestoreHotKey)
        FRestoreHotKey =
            std::make_unique<TKVRestoreHotKey>(TKVRestoreHotKey::NewGrab(), [this] { RestoreWindow(); });
    FRestoreHotKey->FormShow(KZSetting->shortcutkey);
    const int focus = KZSetting->lastfocus;
    // A saved focus of 1 asks for the right pane. When only one pane exists, GetViews returns null
    // and no pane takes focus.
    if (TKorvabineView *view = GetViews(focus == 1 ? 1 : 0)) {
        view->ListView()->setFocus();
        // Through the setter: commands that need a pane light up.
        SetActiveView(view);
    }
    if (FOptionsCommands) FOptionsCommands->FormShow();
}

bool TfMain::FormCloseQuery()
{
    // With no jobs left, the window closes without asking.
    if (!FOperations || FOperations->GetCount() == 0) return true;
    TfMsgBox box(nullptr);
    box.Prepare(
        KVLoadStr(QStringLiteral("TITLE_INFO"), QStringLiteral("korvabine Information")), QString(),
        KVLoadStr(QStringLiteral("STILL_HAVE_OPERATION"),
                  QStringLiteral("There is an working operation.\nDo you really want to quit this operation "
                                 "and close the program?")),
        MB_YESNO | MB_ICONQUESTION | MB_TASKMODAL);
    // No is the default: Enter alone must not end running jobs.
    box.btn2->setDefault(false);
    box.btn1->setDefault(true);
    box.btn1->setFocus();
    const int answer = KVMsgBoxAnswer(box.exec());
    // Only Yes allows the close; No, or closing the box, keeps the window open.
    return answer == IDYES;
}

void TfMain::closeEvent(QCloseEvent *Event)
{
    if (FAbortStart) {
        Event->accept();
        return;
    }
    // An archive run holds the window's objects on its stack: it ends first.
    if ((FArchiveCommands && FArchiveCommands->ArchiveRunning()) ||
        (FSplitCommands && FSplitCommands->Running()) || !FormCloseQuery()) {
        Event->ignore();
        return;
    }
    // The person agreed to end the running jobs: they end now, while the panes stand, rather
    // than run on behind their progress windows, which would keep the program alive.
    StopOperations();
    FormClose();
    SaveState();
    Event->accept();
}

void TfMain::FormClose()
{
    // The right pane is saved as 1 only in dual view while it is active; everything else is saved
    // as 0.
    KZSetting->lastfocus = (FViewCount == 2 && FActiveView == FViews[1]) ? 1 : 0;
}

void TfMain::changeEvent(QEvent *Event)
{
    QWidget::changeEvent(Event);
    if (Event->type() == QEvent::WindowStateChange && !FAbortStart && KZSetting) {
        // The last state that was not minimized is kept, so RestoreWindow can bring a maximized
        // window back maximized.
        if (!(windowState() & Qt::WindowMinimized)) FRestoreWindowState = windowState();
        if (windowState() & Qt::WindowMinimized) ApplicationEvents1Minimize();
    } else if (Event->type() == QEvent::ActivationChange) {
        // Becoming active brings the function key bar back in step with the keys actually held;
        // losing activation resets it to normal.
        if (isActiveWindow())
            SyncFuncKeyBar();
        else
            ApplicationEvents1Deactivate();
    }
}

void TfMain::ApplicationEvents1Minimize()
{
    // Hiding to the tray needs both the setting and a system tray; otherwise the window just
    // minimizes.
    if (!KZSetting->hidewhenminimized || !QSystemTrayIcon::isSystemTrayAvailable()) return;
    // The tray icon is made once, and each of its clicks restores the window.
    if (!TrayIcon1) {
        TrayIcon1 = new QSystemTrayIcon(windowIcon(), this);
        connect(TrayIcon1, &QSystemTrayIcon::activated, this, [this] { TrayIcon1Click(); });
    }
    TrayIcon1->show();
    hide();
}

void TfMain::ApplicationEvents1Deactivate()
{
    SetFuncKeyBar(fbmNormal);
}

void TfMain::SyncFuncKeyBar()
{
    if (!FCommandExecutor) return;
    // The keys actually held right now are read, so an Alt or Ctrl bar whose key was released
    // falls back to normal.
    const Qt::KeyboardModifiers held = QGuiApplication::queryKeyboardModifiers();
    const TKVFuncBarMode mode = FCommandExecutor->FFuncBarMode;
    if ((mode == fbmAlt && !(held & Qt::AltModifier)) || (mode == fbmCtrl && !(held & Qt::ControlModifier)))
        SetFuncKeyBar(fbmNormal);
}

void TfMain::moveEvent(QMoveEvent *Event)
{
    QWidget::moveEvent(Event);
    WMWindowPosChanged();
}

void TfMain::WMWindowPosChanged()
{
    // The position is stored only in the normal state, so a maximized or minimized window keeps
    // the last normal place.
    if (KZSetting && !FAbortStart && !(windowState() & (Qt::WindowMaximized | Qt::WindowMinimized))) {
        KZSetting->left = geometry().left();
        KZSetting->top = geometry().top();
    }
}

void TfMain::SaveState()
{
    // FShutDown makes the save run once, because both closeEvent and FormDestroy call this.
    if (FShutDown || !KZSetting) return;
    FShutDown = true;
    FSaveErrors.clear();
    // A maximized window keeps its last normal bounds in the settings.
    if (!(windowState() & Qt::WindowMaximized)) {
        const QRect g = geometry();
        KZSetting->left = g.left();
        KZSetting->top = g.top();
        KZSetting->width = g.width();
        KZSetting->height = g.height();
    }
    KZSetting->maximized = (windowState() & Qt::WindowMaximized) ? 1 : 0;
    KZSetting->stoolbar = !pToolbar->isHidden();
    KZSetting->sbuttonbar = !bbFunctions->isHidden();
    KZSetting->svertbar = !pVertBar->isHidden();
    for (int i = 0; i < FViewCount; ++i) {
        TKorvabineView *view = FViews[size_t(i)];
        // Only local folders are remembered as a pane's last place.
        if (view->Caps().LocalFiles) KZSetting->lastpath[size_t(i)] = view->Adapter()->GetPath();
        KZSetting->sort[size_t(i)] = qint16(view->ListView()->SortType());
        KZSetting->sortdesc[size_t(i)] = view->ListView()->SortDescend();
    }
    // Drive folders are wiped before the save when they are not to be kept.
    if (!KZSetting->savedrivefolders) KZSetting->ClearDrivePath();
    // Each pane's saved tabs are replaced by its current local tabs.
    if (KZSetting->usetab) {
        for (int i = 0; i < FViewCount; ++i) {
            KZSetting->tabsetting->Clear(i);
            const TKVTabSet *tabs = FViews[size_t(i)]->TabSet();
            if (!tabs) continue;
            // Remote tabs carry their site and are not kept; no password reaches the file.
            for (const TKVTab &tab : tabs->Tabs())
                if (!tab.Object && !tab.Path.contains(QLatin1String("ftp://")))
                    KZSetting->tabsetting->Add(i, TKVTabSetting::MakeLine(tab.Caption, tab.Path));
        }
    }
    // With autosave off, every settings file except the main one is still written.
    const int mask =
        KZSetting->autosavesettings ? KVSettingFiles::All : (KVSettingFiles::All & ~KVSettingFiles::Main);
    if (!KZSetting->UpdateFile(mask)) FSaveErrors.append(KZSetting->Errors());
    // The FTP sites are saved alongside the settings, and their error joins the same box.
    if (QString error; FRemoteCommands && !FRemoteCommands->FTPSaveSites(&error)) FSaveErrors.append(error);
    DeleteTempFiles();
    if (!FSaveErrors.isEmpty()) BoxMessage(this, FSaveErrors.join(u'\n'), MB_OK | MB_ICONERROR);
}

void TfMain::StopOperations()
{
    if (!FOperations) return;
    // The person agreed to end them. The end of a job comes as a posted message, whose handler
    // updates the panes, the folder-tree cache and the comments, then frees the job.
    for (int i = 0; i < FOperations->GetCount(); ++i)
        FOperations->GetItems(i)->SetCancel(true);
    // Only file jobs that are still running keep the wait going.
    const auto running = [this] {
        for (int i = 0; i < FOperations->GetCount(); ++i)
            if (const auto *job = qobject_cast<const TKVFileOperation *>(FOperations->GetItems(i));
                job && job->IsRunning())
                return true;
        return false;
    };
    // Each end, and each call a job makes to this thread on its way there, wakes the wait; the
    // tick bounds it should a thread end without either.
    QTimer tick;
    tick.start(20);
    while (running())
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::WaitForMoreEvents);
    // Job-end messages that are still queued are delivered now, while the panes and groups they
    // update still exist.
    QCoreApplication::sendPostedEvents(FMessageTrap.Handle());
}

void TfMain::FormDestroy()
{
    // Jobs are stopped again here in case the window is destroyed without a close event.
    StopOperations();
    FRestoreHotKey.reset();
    // The state is saved only after a full start; SaveState ignores a second call.
    if (!FAbortStart && FStarted) SaveState();
    if (qApp) qApp->removeEventFilter(this);
    FMountWatcher.reset();
    // The FTP connections end before the panes that show them are deleted.
    if (FRemoteCommands) FRemoteCommands->FTPShutDown();
    // Panes go before the objects they point at, and before the groups they call.
    for (auto &view : FViews) {
        delete view;
        view = nullptr;
    }
    FViewCount = 0;
    FActiveView = nullptr;
    // The shortcut overview goes with its group, before the shortcut list it shows.
    FFileCommands.reset();
    FFileToolCommands.reset();
    FArchiveCommands.reset();
    FNavCommands.reset();
    FSkinCommands.reset();
    FViewCommands.reset();
    FRemoteCommands.reset();
    FCopyCommands.reset();
    FCommandExecutor.reset();
    FRegistry.reset();
    FDestHistory.reset();
    FRunProgress.reset();
    FOperations.reset();
    FWorkingFiles.reset();
    FLastSelection.reset();
    FAsker.reset();
    FSingleInstance.reset();
    // Only the window that created the globals frees them, and an aborted start never created
    // them.
    if (!FOwnsGlobals) return;
    FOwnsGlobals = false;
    delete KZSkin;
    KZSkin = nullptr;
    KVDriveList.reset();
    KVSpecialFolderSetting = nullptr;
    delete KZSetting;
    KZSetting = nullptr;
    TKVLangManager *lang = KZLang;
    // KZLang is cleared before the manager is deleted, so nothing finds the global set to a
    // manager being destroyed.
    KZLang = nullptr;
    delete lang;
}

void TfMain::miExitClick()
{
    close();
}

void TfMain::miAboutClick()
{
    ShowAbout(this);
}

bool TfMain::eventFilter(QObject *Watched, QEvent *Event)
{
    // Returning true stops the event before it reaches its object.
    return ApplicationEvents1Message(Watched, Event) || QWidget::eventFilter(Watched, Event);
}

bool TfMain::ApplicationEvents1Message(QObject *Watched, QEvent *Event)
{
    switch (Event->type()) {
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(Event);
        // The mouse's back and forward buttons move through the folder history anywhere in the
        // program, and the click goes no further.
        if (mouse->button() == Qt::BackButton || mouse->button() == Qt::ForwardButton) {
            if (!FNavCommands) return false;
            if (mouse->button() == Qt::BackButton)
                FNavCommands->HistoryBack();
            else
                FNavCommands->HistoryForward();
            return true;
        }
        break;
    }
    case QEvent::Hide:
        // The release of Alt after Alt and a menu's letter goes to the menu.
        if (qobject_cast<QMenu *>(Watched)) SyncFuncKeyBar();
        break;
    case QEvent::ShortcutOverride:
    case QEvent::KeyPress: {
        // Only keys aimed at a pane's focused list or folder tree are treated as the program's
        // keys.
        if (!KeyFromPane(Watched)) break;
        auto *key = static_cast<QKeyEvent *>(Event);
        // A modifier key alone, or an unknown key, is never a command.
        if (key->key() == Qt::Key_unknown || key->key() == Qt::Key_Shift || key->key() == Qt::Key_Control ||
            key->key() == Qt::Key_Alt || key->key() == Qt::Key_Meta)
            break;
        // ShortcutOverride is left unaccepted, so the actions' own shortcuts get the key first.
        // FormShortCut sees only the KeyPress that still reaches the pane.
        if (Event->type() == QEvent::ShortcutOverride) break;
        // The key is used up only when the executor ran a command for it.
        if (FCommandExecutor && FCommandExecutor->FormShortCut(key->keyCombination())) return true;
        break;
    }
    default:
        break;
    }
    return false;
}

bool TfMain::KeyFromPane(QObject *Watched) const
{
    // While the address box has focus, keys belong to it and are not the panes' keys.
    if (FAddressFocused || !Watched->isWidgetType()) return false;
    auto *widget = static_cast<QWidget *>(Watched);
    // A key event passed on to a parent comes through the filter again; only the focused widget's
    // event counts.
    if (widget != QApplication::focusWidget()) return false;
    for (int i = 0; i < FViewCount; ++i) {
        TKorvabineView *view = FViews[size_t(i)];
        // The pane's list, its folder tree, or any widget inside that tree counts as the pane.
        if (widget == view->ListView() || (view->FolderView() && view->FolderView()->isAncestorOf(widget)) ||
            widget == view->FolderView())
            return true;
    }
    return false;
}
