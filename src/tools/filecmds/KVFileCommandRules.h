#pragma once
// The rules of the window's file commands that need no window: which program views or edits a file
// and with which arguments, where an archive entry opened for viewing lies in the scratch folder, the
// texts that paths are copied to the clipboard as, links on the desktop, and the lookup page's address.

#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

namespace Korvabine {

// --- view and edit --------------------------------------------------------------------------------

// How a file is opened for viewing or editing.
struct TKVTextViewLaunch
{
    enum TKind { tlNothing, tlProgram, tlDesktop };
    TKind Kind = tlNothing;
    QString Program;       // tlProgram: a path, or a bare name looked up on the search path
    QStringList Arguments; // tlProgram: the program's own arguments, then the file as one argument
    QString File;
};

// View: the textviewer setting, else the desktop's handler for the file. Edit: the texteditor
// setting, else $VISUAL, else $EDITOR, else the desktop's handler. A setting that names an existing
// program file is the program whole (blanks included); otherwise it is a command line split at
// blanks with double quotes grouping, as are the variables. Never a shell. Setting is as stored:
// its macros are expanded here. Env reads a variable; unset: the process's environment.
TKVTextViewLaunch KVTextViewLaunch(bool Edit, const QString &Setting, const QString &File,
                                   const std::function<QString(const char *Name)> &Env = {});
// Starts it without waiting; false when it could not be started.
bool KVStartTextView(const TKVTextViewLaunch &Launch);

// Where an archive entry opened for viewing is extracted to: the scratch folder joined with the
// entry's path inside the archive. Empty when that path would leave the folder (absolute, "..", a
// link inside the folder that leads out) or there is no scratch folder.
QString KVScratchPathOf(const QString &Scratch, const QString &EntryPath);

// --- clipboard ------------------------------------------------------------------------------------

enum TKVPathTextKind : int { ptFullPath = 0, ptFileName = 1, ptFolder = 2 };
// One line per path, in order: the full path, its last part, or its folder (a path of the root folder
// gives "/"); with Shift every "\" doubled. Lines are joined by line feeds, and line breaks at the
// end are dropped.
QString KVPathsClipboardText(const QStringList &Paths, int Kind, bool Shift);

// --- desktop links --------------------------------------------------------------------------------

// Makes in Folder a symbolic link to Target named after it. A link of that name that already points
// at Target is taken as made; any other entry of the name is never replaced: "name (2).ext",
// "name (3).ext" and on are tried. 0 or an error code; LinkPath gets the link's path.
quint32 KVCreateDesktopLink(const QString &Target, const QString &Folder, QString *LinkPath = nullptr);

// --- the maker's pages ----------------------------------------------------------------------------

// Whether a page address may be opened: an absolute HTTPS address with a host.
bool KVIsWebPage(const QString &Address);
// The file-extension lookup page for a file name: the page's address (Page, ending in "/" or given
// one), then "?ext=" and the extension without its dot, every byte of it percent-encoded (names
// that are not UTF-8 keep their bytes). Invalid when Page is no web page or the name has no
// extension.
QUrl KVFileInfoUrl(const QString &Page, const QString &FileName);

} // namespace Korvabine
