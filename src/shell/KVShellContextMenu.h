#pragma once
// The file context menu of the shell layer, built by the program itself: Open, Open with,
// Cut, Copy, Paste, Create link, Rename, Move to Trash, Delete, Properties. A caller either shows
// it (command 0) or carries out one of its commands by number without showing it.

#include "shell/KVDesktopApps.h"

#include <QList>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <functional>

class QMenu;
class QWidget;

namespace KVShellCommand {
constexpr int ShowMenu = 0;
constexpr int Open = 1;
constexpr int Cut = 2;
constexpr int Copy = 3;
constexpr int Paste = 4;
constexpr int CreateLink = 5;
constexpr int Rename = 6;
constexpr int Trash = 7;
constexpr int Delete = 8;
constexpr int Properties = 20;
constexpr int OpenWithFirst = 0x100; // + the application's index in the menu's list
constexpr int OpenWithLast = 0x1FF;
} // namespace KVShellCommand

// What the menu leaves to the layers above it. Paste, Rename and Delete are offered only
// while their hook is set; the others have a way of their own when theirs is not.
struct TKVShellMenuHooks
{
    std::function<bool(const QString &Folder)> OnOpenFolder;
    std::function<bool(const QStringList &Files, const QString &Folder, quint32 Effect)> OnPaste;
    std::function<bool(const QString &Path)> OnRename;
    std::function<bool(const QStringList &Paths)> OnDelete;
    std::function<bool(const QStringList &Paths)> OnTrash;
    std::function<void(QWidget *Owner, const QString &Text)> OnError;
};
void SetShellMenuHooks(const TKVShellMenuHooks &Hooks);
TKVShellMenuHooks ShellMenuHooks();

struct TKVShellMenuItem
{
    int Command = -1; // -1 for a separator or a submenu
    QString Text;
    bool Enabled = true;
    QList<TKVShellMenuItem> Items; // the submenu
};

struct TKVShellMenu
{
    QStringList Paths;
    QList<TKVShellMenuItem> Items;
    QList<TKVDesktopEntry> Applications; // the Open with entries, in command order
    const TKVShellMenuItem *Find(int Command) const;
    bool IsEnabled(int Command) const;
};

TKVShellMenu KVBuildShellMenu(const QStringList &Paths,
                              const TKVXdgDirs &Dirs = TKVXdgDirs::FromEnvironment());
// Carries out an enabled command of the menu; true when it was done.
bool KVInvokeShellCommand(const TKVShellMenu &Menu, int Command, QWidget *Owner);

// While the menu is open MenuSlot holds it; it is null again when the functions return.
bool HandleFromPaths(QWidget *Owner, const QStringList &Paths, const QPoint &ScreenPoint, int Command,
                     QMenu **MenuSlot = nullptr);
bool InvokeInterfaceElement(const QString &Path, QWidget *Owner, const QPoint &ScreenPoint, int Command,
                            QMenu **MenuSlot = nullptr);
// Names that are not found in the folder are left out.
bool InvokeListInterfaceElement(const QString &Folder, const QStringList &Names, QWidget *Owner,
                                const QPoint &ScreenPoint, int Command, QMenu **MenuSlot = nullptr);
bool DisplayContextMenu(QWidget *Owner, const QString &Path, const QPoint &ScreenPoint,
                        QMenu **MenuSlot = nullptr);
bool DisplayContextMenu(QWidget *Owner, const QString &Folder, const QStringList &Names,
                        const QPoint &ScreenPoint, QMenu **MenuSlot = nullptr);
// Opens our properties dialog for the named entries of the folder.
bool SHShowProperties(QWidget *Owner, const QString &Folder, const QStringList &Names);
