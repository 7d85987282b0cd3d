#pragma once
// The applications that open a file, found through the freedesktop MIME associations
// (mimeapps.list files and the MimeType keys of desktop entries), and their start from a desktop
// entry with an argument list, never through a shell.

#include <QList>
#include <QString>
#include <QStringList>

// The largest association or desktop entry file read; real ones are a few kilobytes.
constexpr qint64 KVMaxAssociationFileSize = qint64(1) << 20;

// Where the association and application files are looked for, most important first.
struct TKVXdgDirs
{
    QString ConfigHome;     // $XDG_CONFIG_HOME
    QStringList ConfigDirs; // $XDG_CONFIG_DIRS
    QString DataHome;       // $XDG_DATA_HOME
    QStringList DataDirs;   // $XDG_DATA_DIRS
    QStringList Desktops;   // $XDG_CURRENT_DESKTOP, lower-case
    static TKVXdgDirs FromEnvironment();
};

struct TKVDesktopEntry
{
    QString Id;       // the desktop file id, such as "org.example.Editor.desktop"
    QString FileName; // its full path
    QString Name;     // in the user's language where the entry has it
    QString Exec;
    QString TryExec;
    QString Path; // working folder
    QString Icon;
    QStringList MimeTypes;
    bool Terminal = false;
    bool Hidden = false; // deleted: it hides entries of the same id in less important folders
    // An application that can be started: a Type=Application entry, not Hidden, with an Exec
    // whose program (and TryExec) is found.
    bool IsUsable() const;
};

bool KVReadDesktopEntry(const QString &FileName, TKVDesktopEntry &Entry);
// Splits an Exec value into arguments by the desktop-entry quoting rules; false when malformed.
bool KVSplitExec(const QString &Exec, QStringList &Args);
// The command lines that open Files: one for an entry that takes a list (%F, %U), else one per
// file; files are passed as separate arguments, never parsed again.
QList<QStringList> KVExpandExec(const TKVDesktopEntry &Entry, const QStringList &Files);
// Applications for a MIME type and the types it derives from, the default first.
QList<TKVDesktopEntry> KVApplicationsForMimeType(const QString &MimeType, const TKVXdgDirs &Dirs);
// Applications that open every one of the files.
QList<TKVDesktopEntry> KVApplicationsForFiles(const QStringList &Files, const TKVXdgDirs &Dirs);
// Starts the entry on the files; true when every start succeeded. An entry that needs a terminal
// runs in the desktop's terminal emulator; without one it is not started at all.
bool KVLaunchDesktopEntry(const TKVDesktopEntry &Entry, const QStringList &Files);
// Opens a document with the application the desktop has for its type: the default first, then
// the others that open it, until one starts; false when none can be started here.
bool KVOpenDocument(const QString &File, const TKVXdgDirs &Dirs = TKVXdgDirs::FromEnvironment());
// "No application could be started to open <Names>." in the user's language.
QString KVNoApplicationText(const QString &Names);
