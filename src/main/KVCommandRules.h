#pragma once
// The rules of the main window's command executor that need no window: what a command text is,
// how a program line splits, how parameter macros become whole arguments, the function-key bar's
// texts, how the command line routes a text, and the program's own command-line arguments.

#include "panes/KVFuncBarMode.h"

#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <optional>

namespace Korvabine {

// --- command texts --------------------------------------------------------------------------------
struct TKVCommandText
{
    enum TKind { ckNothing, ckInternal, ckProgram };
    TKind Kind = ckNothing;
    QString Name;       // Internal: the command name
    QString Argument;   // Internal: the text after the first ":" (not expanded here)
    QString Program;    // Program: the program part, without its quotes
    QString Parameters; // Program: the rest of the line
};
// Internal when Internal is set or the text begins with "#" (the "#" goes); a "*" text without the
// flag and an empty text are nothing; anything else is a program line (split by SplitCommand).
TKVCommandText KVParseCommandText(const QString &Text, bool Internal);

// Parameters as a list: blanks separate, double quotes group, "" inside quotes is one quote.
QStringList KVSplitArgs(const QString &Text);
// The list back as one editable line that KVSplitArgs reads into the same list.
QString KVJoinArgs(const QStringList &Arguments);

// Removes the first "%p" (else the first "%P"); true when one was there.
bool KVTakeParamPrompt(QString &Parameters);

// --- parameter macros -----------------------------------------------------------------------------
// What the macros of one pane stand for.
struct TKVMacroPane
{
    QString Path;             // the current folder
    QString Root;             // the mount point holding it
    QStringList Selected;     // full paths of the selected entries, in selection order
    QString FocusedPath;      // full path of the focused entry; empty when none
    QString FocusedFileName;  // with its extension
    QString FocusedName;      // without the extension
    QString FocusedExtension; // without the dot
};
using TKVMacroPanes = std::array<std::optional<TKVMacroPane>, 2>;

// Longest text a program line may reach after expansion, and its program part.
constexpr int KVMaxProgramLength = 1023;
constexpr int KVMaxCommandLength = 32766;

// Expands each argument's macros for the Active pane in one left-to-right pass, so that text put
// in is never read again for macros. An argument that is exactly a selection macro becomes one
// argument per selected path (or the focused entry's path when nothing is selected); anywhere
// else the paths are joined by a blank. A macro of a pane that does not exist stays as written.
QStringList KVExpandMacros(const QStringList &Arguments, int Active, const TKVMacroPanes &Panes);

// --- function-key bar -----------------------------------------------------------------------------
// The command each of the eight items runs in the Alt and Ctrl modes.
extern const std::array<const char *, 8> KVAltFunctionCommands;
extern const std::array<const char *, 8> KVCtrlFunctionCommands;
// The bar text of a mode from the language (Alt and Ctrl) or, for the normal mode, the seven
// "F2=name" to "F8=name" lines of the slots' display names.
QString KVFuncBarText(TKVFuncBarMode Mode, const std::function<QString(int Slot)> &DisplayName);
// The command an item click runs: Alt and Ctrl items a fixed internal name, normal items their slot.
// Empty for an index outside the mode's items.
QString KVFuncBarCommand(TKVFuncBarMode Mode, int Index);

// --- command line ---------------------------------------------------------------------------------
enum TKVPaneKind { pkLocal, pkArchive, pkRemoteFtp, pkRemoteSftp };
struct TKVCommandLineRoute
{
    enum TAction { Nothing, QuickConnect, OpenUrl, RawFtp, ChangeFolder, Run, RunAlias, ChooseAlias };
    TAction Action = Nothing;
    QString Program;
    QString Parameters;
    QStringList Aliases; // programs of the history whose name is the program part and that exist
};
constexpr int KVMaxCommandLineLength = 511;
// Where a command-line text goes. History holds name=path lines; Exists tells whether a path exists.
TKVCommandLineRoute KVRouteCommandLine(const QString &Text, TKVPaneKind Pane, const QStringList &History,
                                       const std::function<bool(const QString &)> &Exists);

// --- program arguments ----------------------------------------------------------------------------
struct TKVStartArguments
{
    std::array<QString, 2> Dir; // start folders of the left and right pane
    QString UserDir;
    int Pane = -1; // -1 not given, 0 single, 1 dual
    bool Raise = false;
    bool Help = false;
};
// "/dir:", "/dir1:", "/dir2:", "/userdir:", "/pane:single|dual", "--raise" and "--help" ("-h");
// keys without regard to case, later ones win. As Linux file managers take them, plain folder
// arguments are the left and then the right start folder. Start folders are existing ones only,
// as absolute paths: a relative one is taken in CurrentDir (empty for the process's current
// folder). Other options are ignored.
TKVStartArguments KVParseStartArguments(const QStringList &Arguments,
                                        const std::function<bool(const QString &)> &FolderExists,
                                        const QString &CurrentDir = QString());
// The forms the program takes, as "--help" prints them.
QString KVStartHelpText();

} // namespace Korvabine
