#pragma once
// What the program needs before and around its main window: the program and data folders, the
// user-data folder, the default settings files, the private scratch folder, the special folders
// with the user's overrides, the path macros, and the order of the program entry.
// Interface thread only.

#include <QString>

#include <functional>
#include <memory>

class QApplication;
class TfMessage;

// Nothing to switch on here: Linux marks stacks and data non-executable for every process.
void EnableDEP();
// Copies "korvabine.col", "korvabine.ini", "toolbar.xml" and "treeexcludes.ini" from Source into
// Destination, each only when no entry of that name is there yet. Failures are silent.
void CopyDefaultSettingFiles(const QString &Source, const QString &Destination);

namespace Korvabine {
enum TKVSpecialFolder { sfDesktop, sfDocuments, sfPictures, sfMusic, sfVideos, sfDownloads };

// The executable's own folder, without a trailing "/".
QString KVProgramDir();
// The folder holding "default", "lang" and "skin": beside the executable, else <prefix>/share/korvabine.
QString KVDataDir();

// The chosen user-data folder, or why there is none.
struct TKVUserDir
{
    QString Path;              // empty when start-up must end
    bool CopyDefaults = false; // the "userdata" folder beside the program, or one just created
    QString Error;
};
// In this order: the /userdir folder (relative to the program folder; it must exist); "userdata"
// beside the program; "korvabine" in the configuration folder; a new "userdata" beside the
// program unless it is installed in a system folder; a new "korvabine" configuration folder.
TKVUserDir KVChooseUserDir(const QString &UserDirArgument, const QString &ProgramDir,
                           const QString &ConfigHome);
TKVUserDir KVChooseUserDir(const QString &UserDirArgument);

// Makes Path a private folder of the user (mode 0700), or checks that it is one: a real folder
// (no link), owned by the user, open to nobody else. False, with the reason, when it is not.
bool KVMakePrivateFolder(const QString &Path, QString *Why = nullptr);
// The scratch folder: "$XDG_RUNTIME_DIR/korvabine", else "~/.cache/korvabine/tmp", whichever is a
// private folder of the user. Empty when neither can be had: callers then have no place to write.
QString GetTempDirForProgram();

// A stored override of a special folder (the settings' path_documents and the rest); set by
// whoever owns the settings. The desktop has none.
inline std::function<QString(TKVSpecialFolder Folder)> KVSpecialFolderSetting;
// The setting's key for a special folder; empty for the desktop.
QString KVSpecialFolderSettingKey(TKVSpecialFolder Folder);
// The override when it names an existing folder (macros expanded), else the desktop's own folder
// (xdg-user-dirs) when it exists, else empty.
QString KVGetSpecialFolderPath(TKVSpecialFolder Folder);

// "$(PROGRAMDIR)" becomes the program folder and "$(PROGRAMDRIVE)" the mount point holding it,
// ending in "/" so that "$(PROGRAMDRIVE)tools" is a folder on it. Case-sensitive.
QString ReplaceMacroStr(const QString &Text);
QString ReplaceMacroStr(const QString &Text, const QString &ProgramDir, const QString &Root);

// Start-up steps before the main window: the application's name.
void KVInitApplication(QApplication &App);
// The toast window of the run, also set as fMessage (cleared again when it goes).
std::unique_ptr<TfMessage> KVCreateMessageWindow();
// The entry's order around the main window: CreateMain makes it and answers true when start-up
// was aborted; the toast window is made in every case; the message loop runs unless aborted.
// An exception from any of it is shown in an error box. Always answers 0, the exit code.
int KVRunProgram(QApplication &App, const std::function<bool()> &CreateMain);
} // namespace Korvabine
