/*
 * Builds the context menu of one or more file-system entries and carries out its commands.
 * KVBuildShellMenu turns paths into a tree of TKVShellMenuItem, enabling each command from the
 * parent folders' writability, mount points, the clipboard and which hooks are set. fillMenu turns
 * that tree into a QMenu whose actions carry command numbers, and KVInvokeShellCommand runs the
 * chosen number against the same model, checking again that it is enabled. Hooks stored through
 * SetShellMenuHooks let the host take over opening folders, pasting, renaming, trashing, deleting
 * and error messages; every reader gets a copy taken under a mutex.
 */
#include "shell/KVShellContextMenu.h"

#include "shell/KVBoxFit.h"
#include "shell/KVDropTarget.h"
#include "shell/KVFileTypes.h"
#include "shell/KVPropertiesDialog.h"
#include "shell/KVShellUtils.h"
#include "shell/KVTextHook.h"
#include "shell/KVTrash.h"
#include "shell/KVTrashTexts.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>
#include <QMessageBox>
#include <QMutex>
#include <sys/stat.h>
#include <unistd.h>

using pruvoShell::LoadText;

namespace {
// Guards the function-local hook set; readers take a copy under it, so a hook replaced meanwhile
// never changes the copy a running command uses.
QMutex gHooksLock;
TKVShellMenuHooks &hooks()
{
    static TKVShellMenuHooks h;
    return h;
}

// lstat, so a dangling symbolic link still counts as an existing entry.
bool exists(const QString &Path)
{
    struct stat st = {};
    return ::lstat(KVEncodeName(Path).constData(), &st) == 0;
}

// stat follows links, so a link to a folder counts as a folder here and is opened as one.
bool isFolder(const QString &Path)
{
    struct stat st = {};
    return ::stat(KVEncodeName(Path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A folder we may change: a read-only folder (no owner write bit) counts as closed even for root.
bool isWritableFolder(const QString &Folder)
{
    struct stat st = {};
    const QByteArray name = KVEncodeName(Folder);
    return ::stat(name.constData(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_IWUSR) &&
           ::access(name.constData(), W_OK) == 0;
}

QString parentOf(const QString &Path)
{
    return QFileInfo(Path).absolutePath();
}

QString joinPath(const QString &Folder, const QString &Name)
{
    // Avoids a doubled slash at the root: "/" and "a" give "/a", "/home" and "a" give "/home/a".
    return Folder.endsWith(u'/') ? Folder + Name : Folder + u'/' + Name;
}

void reportError(QWidget *Owner, const QString &Text)
{
    // Without an OnError hook the text goes to a warning box with the fallback title.
    const TKVShellMenuHooks h = ShellMenuHooks();
    if (h.OnError)
        h.OnError(Owner, Text);
    else
        pruvoShell::KVWarn(Owner, LoadText(QStringLiteral("SHELL_ERROR"), QStringLiteral("korvabine")), Text);
}

// A name beside the target that is not taken yet: "Link to a.txt", "Link to a.txt (2)", ...
QString freeLinkName(const QString &Path)
{
    // A path such as "/" has an empty file name, so the link is named after "root" instead.
    const QString base =
        LoadText(QStringLiteral("SHELL_LINKNAME"), QStringLiteral("Link to %1"))
            .arg(QFileInfo(Path).fileName().isEmpty() ? QStringLiteral("root") : QFileInfo(Path).fileName());
    const QString folder = parentOf(Path);
    QString candidate = joinPath(folder, base);
    // Tries "(2)" up to "(999)"; if every one is taken, the last candidate is returned and symlink
    // then fails on it, so the path lands in the failed list.
    for (int n = 2; exists(candidate) && n < 1000; ++n)
        candidate = joinPath(folder, base + QStringLiteral(" (%1)").arg(n));
    return candidate;
}

bool openPath(const QString &Path)
{
    // A folder goes to the host's OnOpenFolder hook when one is set; otherwise it is executed like
    // a file, with its parent as working folder.
    if (isFolder(Path)) {
        const TKVShellMenuHooks h = ShellMenuHooks();
        if (h.OnOpenFolder) return h.OnOpenFolder(Path);
    }
    return pruvoShell::ExecuteFile(Path, QStringList(), parentOf(Path), false);
}

void addItem(QList<TKVShellMenuItem> &Items, int Command, const QString &Key, const QString &Default,
             bool Enabled)
{
    TKVShellMenuItem item;
    item.Command = Command;
    item.Text = LoadText(Key, Default);
    item.Enabled = Enabled;
    Items << item;
}

void addSeparator(QList<TKVShellMenuItem> &Items)
{
    // fillMenu shows an item with no sub items and a negative Command as a separator.
    Items << TKVShellMenuItem{};
}

const TKVShellMenuItem *findIn(const QList<TKVShellMenuItem> &Items, int Command)
{
    for (const TKVShellMenuItem &i : Items) {
        // Only non-negative commands match, so separators and submenu headers are never found; a
        // negative request yields null and IsEnabled then gives false.
        if (i.Command == Command && Command >= 0) return &i;
        if (const TKVShellMenuItem *sub = findIn(i.Items, Command)) return sub;
    }
    return nullptr;
}

void fillMenu(QMenu &Menu, const QList<TKVShellMenuItem> &Items)
{
    for (const TKVShellMenuItem &i : Items) {
        if (!i.Items.isEmpty()) {
            // A submenu with no entries (Open with, when no application fits) is shown disabled.
            QMenu *sub = Menu.addMenu(i.Text); // owned by Menu
            fillMenu(*sub, i.Items);
            sub->setEnabled(i.Enabled);
        } else if (i.Command < 0) {
            Menu.addSeparator();
        } else {
            QAction *action = Menu.addAction(i.Text); // owned by Menu
            // The command number rides on the action and is read back in HandleFromPaths after
            // exec returns.
            action->setData(i.Command);
            action->setEnabled(i.Enabled);
        }
    }
}

// Why the entry Path did not go to the Trash (Error): where it lies, the Trash it would go to, or
// the system's own reason.
QString trashFailure(const QString &Path, quint32 Error)
{
    // Reasons in order: a Trash that cannot be used, then an entry lying in or being a Trash
    // folder, and only then the system's error text.
    if (const QString why = pruvoShell::KVUnusableTrashText(Path); !why.isEmpty()) return why;
    const pruvoShell::TKVTrashPlace place = pruvoShell::KVTrashPlace(Path);
    if (place != pruvoShell::TKVTrashPlace::Outside)
        return pruvoShell::KVNotToTrashText(Path, place == pruvoShell::TKVTrashPlace::TrashFolder);
    return Path + u'\n' + KVErrorText(Error).trimmed();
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
    TKVShellMenu menu;
    menu.Paths = Paths;
    if (Paths.isEmpty()) return menu;
    const TKVShellMenuHooks h = ShellMenuHooks();
    // Computed over the whole selection: one mount point or one read-only parent disables Cut,
    // Rename, Trash and Delete for all the paths.
    bool anyMount = false, parentsWritable = true;
    for (const QString &p : Paths) {
        anyMount = anyMount || KVIsMountPoint(p);
        parentsWritable = parentsWritable && isWritableFolder(parentOf(p));
    }
    const bool one = Paths.size() == 1;
    // Removing an entry from its folder needs that folder writable, and a mounted file system
    // cannot be moved or deleted at all.
    const bool canRemove = parentsWritable && !anyMount;
    bool canPaste = false;
    // Paste targets only a single writable folder, and only when the host handles pasting; the
    // probe just tests whether the clipboard holds something pastable, and its files are dropped.
    if (one && h.OnPaste && isWritableFolder(Paths.first())) {
        TKVDropFileTarget probe;
        canPaste = probe.PasteFromClipboard() != KVDropEffect::None;
    }
    menu.Applications = KVApplicationsForFiles(Paths, Dirs);
    // Trims the applications to the number of Open-with command slots, so application i always
    // maps to OpenWithFirst + i.
    while (menu.Applications.size() > KVShellCommand::OpenWithLast - KVShellCommand::OpenWithFirst + 1)
        menu.Applications.removeLast();

    auto &items = menu.Items;
    addItem(items, KVShellCommand::Open, QStringLiteral("SHELL_OPEN"), QStringLiteral("Open"), true);
    TKVShellMenuItem openWith;
    openWith.Text = LoadText(QStringLiteral("SHELL_OPENWITH"), QStringLiteral("Open with"));
    for (int i = 0; i < menu.Applications.size(); ++i) {
        TKVShellMenuItem app;
        app.Command = KVShellCommand::OpenWithFirst + i;
        // An application without a display name is listed by its id.
        app.Text = menu.Applications[i].Name.isEmpty() ? menu.Applications[i].Id : menu.Applications[i].Name;
        openWith.Items << app;
    }
    openWith.Enabled = !openWith.Items.isEmpty();
    items << openWith;
    addSeparator(items);
    addItem(items, KVShellCommand::Cut, QStringLiteral("SHELL_CUT"), QStringLiteral("Cut"), canRemove);
    addItem(items, KVShellCommand::Copy, QStringLiteral("SHELL_COPY"), QStringLiteral("Copy"), true);
    addItem(items, KVShellCommand::Paste, QStringLiteral("SHELL_PASTE"), QStringLiteral("Paste"), canPaste);
    addSeparator(items);
    addItem(items, KVShellCommand::CreateLink, QStringLiteral("SHELL_CREATELINK"),
            QStringLiteral("Create link"), parentsWritable);
    addItem(items, KVShellCommand::Rename, QStringLiteral("SHELL_RENAME"), QStringLiteral("Rename"),
            one && canRemove && bool(h.OnRename));
    addSeparator(items);
    addItem(items, KVShellCommand::Trash, QStringLiteral("SHELL_TRASH"), QStringLiteral("Move to Trash"),
            canRemove);
    addItem(items, KVShellCommand::Delete, QStringLiteral("SHELL_DELETE"), QStringLiteral("Delete"),
            canRemove && bool(h.OnDelete));
    addSeparator(items);
    addItem(items, KVShellCommand::Properties, QStringLiteral("SHELL_PROPERTIES"),
            QStringLiteral("Properties"), true);
    return menu;
}

bool KVInvokeShellCommand(const TKVShellMenu &Menu, int Command, QWidget *Owner)
{
    // A command that is absent, disabled or a separator does nothing, so hooks gated on enabling
    // (OnPaste, OnRename, OnDelete) are only called when set.
    if (!Menu.IsEnabled(Command)) return false;
    const TKVShellMenuHooks h = ShellMenuHooks();
    const QStringList &paths = Menu.Paths;
    if (Command >= KVShellCommand::OpenWithFirst && Command <= KVShellCommand::OpenWithLast) {
        // The index is in range because the list was trimmed to the slot count when the menu was
        // built.
        const TKVDesktopEntry &app = Menu.Applications.at(Command - KVShellCommand::OpenWithFirst);
        if (KVLaunchDesktopEntry(app, paths)) return true;
        reportError(Owner,
                    LoadText(QStringLiteral("SHELL_START_FAILED"), QStringLiteral("%1 could not be started."))
                        .arg(app.Name));
        return false;
    }
    switch (Command) {
    case KVShellCommand::Open: {
        QStringList failed;
        for (const QString &p : paths)
            if (!openPath(p)) failed << QFileInfo(p).fileName();
        if (!failed.isEmpty()) reportError(Owner, KVNoApplicationText(failed.join(QStringLiteral(", "))));
        return failed.isEmpty();
    }
    case KVShellCommand::Cut:
    case KVShellCommand::Copy: {
        TKVDropFileSource source;
        source.Files = paths;
        return Command == KVShellCommand::Cut ? source.CutToClipboard() : source.CopyToClipboard();
    }
    case KVShellCommand::Paste: {
        TKVDropFileTarget target;
        const quint32 effect = target.PasteFromClipboard();
        return effect != KVDropEffect::None && h.OnPaste(target.Files, paths.first(), effect);
    }
    case KVShellCommand::CreateLink: {
        // The links go beside their targets: never into a Trash's own folders.
        for (const QString &p : paths)
            if (const QString why = pruvoShell::KVNoEntryInTrashText(parentOf(p)); !why.isEmpty()) {
                reportError(Owner, why);
                return false;
            }
        QStringList failed;
        for (const QString &p : paths)
            // symlink() never replaces an existing entry.
            if (::symlink(KVEncodeName(p).constData(), KVEncodeName(freeLinkName(p)).constData()) != 0)
                failed << p;
        if (!failed.isEmpty())
            reportError(Owner, LoadText(QStringLiteral("SHELL_LINK_FAILED"),
                                        QStringLiteral("No link could be created for:\n%1"))
                                   .arg(failed.join(u'\n')));
        return failed.isEmpty();
    }
    case KVShellCommand::Rename:
        return h.OnRename(paths.first());
    case KVShellCommand::Trash: {
        // A host OnTrash hook replaces the built-in trashing entirely.
        if (h.OnTrash) return h.OnTrash(paths);
        // A file that cannot be trashed stays where it is; it is never deleted instead.
        QStringList failed;
        // Only the first failure's error code is kept; the explanation that follows covers the
        // first failed path alone.
        quint32 first = 0;
        for (const QString &p : paths)
            if (const quint32 error = pruvoShell::KVMoveToTrash(p); error != 0) {
                if (failed.isEmpty()) first = error;
                failed << p;
            }
        if (!failed.isEmpty())
            reportError(Owner, LoadText(QStringLiteral("SHELL_TRASH_FAILED"),
                                        QStringLiteral("These entries could not be moved to the trash:\n%1"))
                                       .arg(failed.join(u'\n')) +
                                   u'\n' + trashFailure(failed.first(), first));
        return failed.isEmpty();
    }
    case KVShellCommand::Delete:
        return h.OnDelete(paths);
    case KVShellCommand::Properties:
        // Succeeds when a dialog was created.
        return KVShowPropertiesDialog(Owner, paths) != nullptr;
    default:
        return false;
    }
}

bool HandleFromPaths(QWidget *Owner, const QStringList &Paths, const QPoint &ScreenPoint, int Command,
                     QMenu **MenuSlot)
{
    if (Paths.isEmpty()) return false;
    TKVShellMenu model;
    {
        // Building stats every path, looks up applications and may probe the clipboard, which can
        // take noticeable time on slow drives.
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        model = KVBuildShellMenu(Paths);
        QGuiApplication::restoreOverrideCursor();
    }
    if (Command != KVShellCommand::ShowMenu) return KVInvokeShellCommand(model, Command, Owner);
    QMenu menu(Owner);
    fillMenu(menu, model.Items);
    // Lets the caller reach the open menu while exec runs its own event loop; the slot is cleared
    // before the menu is destroyed at the end of this scope.
    if (MenuSlot) *MenuSlot = &menu;
    const QAction *chosen = menu.exec(ScreenPoint);
    if (MenuSlot) *MenuSlot = nullptr;
    // Null when the menu was dismissed without a choice.
    if (!chosen) return false;
    return KVInvokeShellCommand(model, chosen->data().toInt(), Owner);
}

bool InvokeInterfaceElement(const QString &Path, QWidget *Owner, const QPoint &ScreenPoint, int Command,
                            QMenu **MenuSlot)
{
    // Missing entries are refused before any menu is built; a dangling link still passes the lstat
    // check.
    if (Path.isEmpty() || !exists(Path)) return false;
    return HandleFromPaths(Owner, {Path}, ScreenPoint, Command, MenuSlot);
}

bool InvokeListInterfaceElement(const QString &Folder, const QStringList &Names, QWidget *Owner,
                                const QPoint &ScreenPoint, int Command, QMenu **MenuSlot)
{
    QStringList paths;
    for (const QString &n : Names) {
        const QString p = joinPath(Folder, n);
        // Empty names are skipped because joining them would name the folder itself; vanished
        // entries drop out without a message.
        if (!n.isEmpty() && exists(p)) paths << p;
    }
    return HandleFromPaths(Owner, paths, ScreenPoint, Command, MenuSlot);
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

bool SHShowProperties(QWidget *Owner, const QString &Folder, const QStringList &Names)
{
    // The screen point is unused, since Properties runs directly and shows no menu.
    return InvokeListInterfaceElement(Folder, Names, Owner, QPoint(0, 0), KVShellCommand::Properties);
}
