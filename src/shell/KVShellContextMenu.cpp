#include "shell/KVShellContextMenu.h"

#include "shell/KVDropTarget.h"
#include "shell/KVPropertiesDialog.h"
#include "shell/KVShellUtils.h"
#include "shell/KVTextHook.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>
#include <QMessageBox>
#include <QMutex>
#include <sys/stat.h>
#include <unistd.h>

using pruvoShell::LoadText;

namespace {
QMutex gHooksLock;
TKVShellMenuHooks &hooks()
{
    static TKVShellMenuHooks h;
    return h;
}

bool exists(const QString &Path)
{
    struct stat St = {};
    return ::lstat(KVEncodeName(Path).constData(), &St) == 0;
}

bool isFolder(const QString &Path)
{
    struct stat St = {};
    return ::stat(KVEncodeName(Path).constData(), &St) == 0 && S_ISDIR(St.st_mode);
}

// A folder we may change: a read-only folder (no owner write bit) counts as closed even for root.
bool isWritableFolder(const QString &Folder)
{
    struct stat St = {};
    const QByteArray Name = KVEncodeName(Folder);
    return ::stat(Name.constData(), &St) == 0 && S_ISDIR(St.st_mode) && (St.st_mode & S_IWUSR) &&
           ::access(Name.constData(), W_OK) == 0;
}

QString parentOf(const QString &Path)
{
    return QFileInfo(Path).absolutePath();
}

QString joinPath(const QString &Folder, const QString &Name)
{
    return Folder.endsWith(u'/') ? Folder + Name : Folder + u'/' + Name;
}

void reportError(QWidget *Owner, const QString &Text)
{
    const TKVShellMenuHooks h = ShellMenuHooks();
    if (h.OnError)
        h.OnError(Owner, Text);
    else
        QMessageBox::warning(Owner, LoadText(QStringLiteral("SHELL_ERROR"), QStringLiteral("korvabine")),
                             Text);
}

// A name beside the target that is not taken yet: "Link to a.txt", "Link to a.txt (2)", ...
QString freeLinkName(const QString &Path)
{
    const QString Base =
        LoadText(QStringLiteral("SHELL_LINKNAME"), QStringLiteral("Link to %1"))
            .arg(QFileInfo(Path).fileName().isEmpty() ? QStringLiteral("root") : QFileInfo(Path).fileName());
    const QString Folder = parentOf(Path);
    QString Candidate = joinPath(Folder, Base);
    for (int n = 2; exists(Candidate) && n < 1000; ++n)
        Candidate = joinPath(Folder, Base + QStringLiteral(" (%1)").arg(n));
    return Candidate;
}

bool openPath(const QString &Path)
{
    if (isFolder(Path)) {
        const TKVShellMenuHooks h = ShellMenuHooks();
        if (h.OnOpenFolder) return h.OnOpenFolder(Path);
    }
    return pruvoShell::ExecuteFile(Path, QStringList(), parentOf(Path), false);
}

void addItem(QList<TKVShellMenuItem> &Items, int Command, const QString &Key, const QString &Default,
             bool Enabled)
{
    TKVShellMenuItem Item;
    Item.Command = Command;
    Item.Text = LoadText(Key, Default);
    Item.Enabled = Enabled;
    Items << Item;
}

void addSeparator(QList<TKVShellMenuItem> &Items)
{
    Items << TKVShellMenuItem{};
}

const TKVShellMenuItem *findIn(const QList<TKVShellMenuItem> &Items, int Command)
{
    for (const TKVShellMenuItem &i : Items) {
        if (i.Command == Command && Command >= 0) return &i;
        if (const TKVShellMenuItem *Sub = findIn(i.Items, Command)) return Sub;
    }
    return nullptr;
}

void fillMenu(QMenu &Menu, const QList<TKVShellMenuItem> &Items)
{
    for (const TKVShellMenuItem &i : Items) {
        if (!i.Items.isEmpty()) {
            QMenu *Sub = Menu.addMenu(i.Text); // owned by Menu
            fillMenu(*Sub, i.Items);
            Sub->setEnabled(i.Enabled);
        } else if (i.Command < 0) {
            Menu.addSeparator();
        } else {
            QAction *Action = Menu.addAction(i.Text); // owned by Menu
            Action->setData(i.Command);
            Action->setEnabled(i.Enabled);
        }
    }
}
} // namespace

void SetShellMenuHooks(const TKVShellMenuHooks &Hooks)
{
    QMutexLocker l(&gHooksLock);
    hooks() = Hooks;
}

TKVShellMenuHooks ShellMenuHooks()
{
    QMutexLocker l(&gHooksLock);
    return hooks();
}

const TKVShellMenuItem *TKVShellMenu::Find(int Command) const
{
    return findIn(Items, Command);
}

bool TKVShellMenu::IsEnabled(int Command) const
{
    const TKVShellMenuItem *i = Find(Command);
    return i && i->Enabled;
}

TKVShellMenu KVBuildShellMenu(const QStringList &Paths, const TKVXdgDirs &Dirs)
{
    TKVShellMenu Menu;
    Menu.Paths = Paths;
    if (Paths.isEmpty()) return Menu;
    const TKVShellMenuHooks h = ShellMenuHooks();
    bool AnyMount = false, ParentsWritable = true;
    for (const QString &p : Paths) {
        AnyMount = AnyMount || KVIsMountPoint(p);
        ParentsWritable = ParentsWritable && isWritableFolder(parentOf(p));
    }
    const bool One = Paths.size() == 1;
    // Removing an entry from its folder needs that folder writable, and a mounted file system
    // cannot be moved or deleted at all.
    const bool CanRemove = ParentsWritable && !AnyMount;
    bool CanPaste = false;
    if (One && h.OnPaste && isWritableFolder(Paths.first())) {
        TKVDropFileTarget Probe;
        CanPaste = Probe.PasteFromClipboard() != KVDropEffect::None;
    }
    Menu.Applications = KVApplicationsForFiles(Paths, Dirs);
    while (Menu.Applications.size() > KVShellCommand::OpenWithLast - KVShellCommand::OpenWithFirst + 1)
        Menu.Applications.removeLast();

    auto &Items = Menu.Items;
    addItem(Items, KVShellCommand::Open, QStringLiteral("SHELL_OPEN"), QStringLiteral("Open"), true);
    TKVShellMenuItem OpenWith;
    OpenWith.Text = LoadText(QStringLiteral("SHELL_OPENWITH"), QStringLiteral("Open with"));
    for (int i = 0; i < Menu.Applications.size(); ++i) {
        TKVShellMenuItem App;
        App.Command = KVShellCommand::OpenWithFirst + i;
        App.Text = Menu.Applications[i].Name.isEmpty() ? Menu.Applications[i].Id : Menu.Applications[i].Name;
        OpenWith.Items << App;
    }
    OpenWith.Enabled = !OpenWith.Items.isEmpty();
    Items << OpenWith;
    addSeparator(Items);
    addItem(Items, KVShellCommand::Cut, QStringLiteral("SHELL_CUT"), QStringLiteral("Cut"), CanRemove);
    addItem(Items, KVShellCommand::Copy, QStringLiteral("SHELL_COPY"), QStringLiteral("Copy"), true);
    addItem(Items, KVShellCommand::Paste, QStringLiteral("SHELL_PASTE"), QStringLiteral("Paste"), CanPaste);
    addSeparator(Items);
    addItem(Items, KVShellCommand::CreateLink, QStringLiteral("SHELL_CREATELINK"),
            QStringLiteral("Create link"), ParentsWritable);
    addItem(Items, KVShellCommand::Rename, QStringLiteral("SHELL_RENAME"), QStringLiteral("Rename"),
            One && CanRemove && bool(h.OnRename));
    addSeparator(Items);
    addItem(Items, KVShellCommand::Trash, QStringLiteral("SHELL_TRASH"), QStringLiteral("Move to Trash"),
            CanRemove);
    addItem(Items, KVShellCommand::Delete, QStringLiteral("SHELL_DELETE"), QStringLiteral("Delete"),
            CanRemove && bool(h.OnDelete));
    addSeparator(Items);
    addItem(Items, KVShellCommand::Properties, QStringLiteral("SHELL_PROPERTIES"),
            QStringLiteral("Properties"), true);
    return Menu;
}

bool KVInvokeShellCommand(const TKVShellMenu &Menu, int Command, QWidget *Owner)
{
    if (!Menu.IsEnabled(Command)) return false;
    const TKVShellMenuHooks h = ShellMenuHooks();
    const QStringList &Paths = Menu.Paths;
    if (Command >= KVShellCommand::OpenWithFirst && Command <= KVShellCommand::OpenWithLast) {
        const TKVDesktopEntry &App = Menu.Applications.at(Command - KVShellCommand::OpenWithFirst);
        if (KVLaunchDesktopEntry(App, Paths)) return true;
        reportError(Owner,
                    LoadText(QStringLiteral("SHELL_START_FAILED"), QStringLiteral("%1 could not be started."))
                        .arg(App.Name));
        return false;
    }
    switch (Command) {
    case KVShellCommand::Open: {
        bool All = true;
        for (const QString &p : Paths)
            All = openPath(p) && All;
        return All;
    }
    case KVShellCommand::Cut:
    case KVShellCommand::Copy: {
        TKVDropFileSource Source;
        Source.Files = Paths;
        return Command == KVShellCommand::Cut ? Source.CutToClipboard() : Source.CopyToClipboard();
    }
    case KVShellCommand::Paste: {
        TKVDropFileTarget Target;
        const quint32 Effect = Target.PasteFromClipboard();
        return Effect != KVDropEffect::None && h.OnPaste(Target.Files, Paths.first(), Effect);
    }
    case KVShellCommand::CreateLink: {
        QStringList Failed;
        for (const QString &p : Paths)
            // symlink() never replaces an existing entry.
            if (::symlink(KVEncodeName(p).constData(), KVEncodeName(freeLinkName(p)).constData()) != 0)
                Failed << p;
        if (!Failed.isEmpty())
            reportError(Owner, LoadText(QStringLiteral("SHELL_LINK_FAILED"),
                                        QStringLiteral("No link could be created for:\n%1"))
                                   .arg(Failed.join(u'\n')));
        return Failed.isEmpty();
    }
    case KVShellCommand::Rename:
        return h.OnRename(Paths.first());
    case KVShellCommand::Trash: {
        if (h.OnTrash) return h.OnTrash(Paths);
        // A file that cannot be trashed stays where it is; it is never deleted instead.
        QStringList Failed;
        for (const QString &p : Paths)
            // Qt's trash would re-encode a name holding raw bytes and reach another file.
            if (KVNameHasRawBytes(p) || !QFile::moveToTrash(p)) Failed << p;
        if (!Failed.isEmpty())
            reportError(Owner, LoadText(QStringLiteral("SHELL_TRASH_FAILED"),
                                        QStringLiteral("These entries could not be moved to the trash:\n%1"))
                                   .arg(Failed.join(u'\n')));
        return Failed.isEmpty();
    }
    case KVShellCommand::Delete:
        return h.OnDelete(Paths);
    case KVShellCommand::Properties:
        return KVShowPropertiesDialog(Owner, Paths) != nullptr;
    default:
        return false;
    }
}

bool HandleFromPaths(QWidget *Owner, const QStringList &Paths, const QPoint &ScreenPoint, int Command,
                     QMenu **MenuSlot)
{
    if (Paths.isEmpty()) return false;
    TKVShellMenu Model;
    {
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        Model = KVBuildShellMenu(Paths);
        QGuiApplication::restoreOverrideCursor();
    }
    if (Command != KVShellCommand::ShowMenu) return KVInvokeShellCommand(Model, Command, Owner);
    QMenu Menu(Owner);
    fillMenu(Menu, Model.Items);
    if (MenuSlot) *MenuSlot = &Menu;
    const QAction *Chosen = Menu.exec(ScreenPoint);
    if (MenuSlot) *MenuSlot = nullptr;
    if (!Chosen) return false;
    return KVInvokeShellCommand(Model, Chosen->data().toInt(), Owner);
}

bool InvokeInterfaceElement(const QString &Path, QWidget *Owner, const QPoint &ScreenPoint, int Command,
                            QMenu **MenuSlot)
{
    if (Path.isEmpty() || !exists(Path)) return false;
    return HandleFromPaths(Owner, {Path}, ScreenPoint, Command, MenuSlot);
}

bool InvokeListInterfaceElement(const QString &Folder, const QStringList &Names, QWidget *Owner,
                                const QPoint &ScreenPoint, int Command, QMenu **MenuSlot)
{
    QStringList Paths;
    for (const QString &n : Names) {
        const QString p = joinPath(Folder, n);
        if (!n.isEmpty() && exists(p)) Paths << p;
    }
    return HandleFromPaths(Owner, Paths, ScreenPoint, Command, MenuSlot);
}

bool DisplayContextMenu(QWidget *Owner, const QString &Path, const QPoint &ScreenPoint, QMenu **MenuSlot)
{
    return InvokeInterfaceElement(Path, Owner, ScreenPoint, KVShellCommand::ShowMenu, MenuSlot);
}

bool DisplayContextMenu(QWidget *Owner, const QString &Folder, const QStringList &Names,
                        const QPoint &ScreenPoint, QMenu **MenuSlot)
{
    return InvokeListInterfaceElement(Folder, Names, Owner, ScreenPoint, KVShellCommand::ShowMenu, MenuSlot);
}

void KVInstallPropertiesHandler()
{
    pruvoShell::SetPropertiesHandler([](const QString &Path) {
        return InvokeInterfaceElement(Path, nullptr, QPoint(), KVShellCommand::Properties);
    });
}

bool SHShowProperties(QWidget *Owner, const QString &Folder, const QStringList &Names)
{
    return InvokeListInterfaceElement(Folder, Names, Owner, QPoint(0, 0), KVShellCommand::Properties);
}
