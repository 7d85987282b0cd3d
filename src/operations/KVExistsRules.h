#pragma once
// One side of a name conflict, its info line, and the rules of which answers a conflict allows.
// The conflict dialog enables its buttons by these rules and the engines check every answer
// against them again, remembered apply-to-all answers included.

#include "shell/KVFileTypes.h"

#include <QDateTime>
#include <QString>
#include <QtGlobal>

namespace Korvabine {

struct TfeFileInfo
{
    QString Path;
    qint64 Size = 0;           // -1: looked up when the dialog is filled
    TKVFileTime WriteTime = 0; // UTC; 0 when it cannot be read (folders)
    QDateTime LocalTime;       // invalid when it cannot be read
    bool IsFolder = false;
};

// Fills Size, IsFolder and the times from Path; links are not followed.
void GetFileInfo(TfeFileInfo *Info);
// "<b>1,234</b> bytes ( long date, time )" in the user's locale; "unknown" for a time that could
// not be read or is 0.
QString GetFileInfoStr(const TfeFileInfo *Info);

// The last-write time of a local entry from lstat (never by opening it, so a file the user may not
// read still has its time); 0 when it cannot be read.
TKVFileTime KVEntryWriteTime(const QString &Path);
// Overwrite Newer's one rule, for every road (copy, transfer, extraction): the incoming item
// replaces the existing one only when both times are known (not 0) and the incoming one is later,
// in whole seconds where a side keeps no finer time. An unknown time never counts as older.
bool KVIncomingIsNewer(TKVFileTime Incoming, TKVFileTime Existing, bool WholeSeconds = false);
// Cuts Path just after its last "/" (searched from the second-to-last character); false and
// unchanged when there is none.
bool KVPathRemoveFileSpec(QString &Path);

// Which answer buttons a conflict allows. Rename, Skip and Cancel are always allowed.
struct TKVExistsRules
{
    bool Overwrite = true;      // Overwrite, or Merge for folders
    bool NewerOrReplace = true; // Overwrite Newer, or Replace Folder for folders
    bool Resume = false;
};
// Existing is the target, Incoming the source. A file onto itself, or a link onto the file it leads
// to, allows no overwriting; a folder conflict allows no Replace Folder when one holds the other
// (bind mounts and links seen through), and no Merge when the existing one lies inside the
// incoming one. Resume only when shown and the existing part is smaller.
TKVExistsRules KVExistsRulesFor(const QString &Existing, const QString &Incoming, bool FolderConflict,
                                bool ResumeShown = false, quint64 ExistingSize = 0, quint64 IncomingSize = 0);
// True when the answer's button is one the rules allow.
bool KVExistsAnswerAllowed(int Answer, const TKVExistsRules &Rules);

} // namespace Korvabine
