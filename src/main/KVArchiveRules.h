#pragma once
// The rules of the main window's archive commands that need no window: where an extraction goes,
// which conflict answer carries on to the next archive, the names proposed for a new archive, the
// archiver program kept per format, and the counters of the progress window during a run.

#include "operations/KVProgressCounter.h"

#include <QString>
#include <QStringList>

class TKVArcEntryList;
class TKorvabineSetting;

// What the add command asks of AddToArchive.
struct TKVArcAddInfo
{
    QString FileName;        // full path of the archive, with its extension
    int ArcType = 0;         // 1 ZIP, 2 RAR, 3 ALZ, 4 ARJ, 5 7z; 0: nothing is done
    QString ExternalProgram; // the outside archiver, macros expanded; empty for ZIP
    bool Recursive = false;
    int Level = 1;         // 0 best, 1 normal, 2 fastest
    qint64 VolumeSize = 0; // bytes per volume; 0: one archive file
    QString Password;      // empty: none
    bool Move = false;     // the added files go afterwards
};

namespace Korvabine {

// Where an extract command puts an archive (also the Tag of the extract menu items).
enum TKVExtractMode : int {
    emChoose = 0,    // the destination chooser, straight into it
    emCurrent = 1,   // the pane's folder, straight into it
    emNewFolder = 2, // a new folder named after the archive inside the pane's folder
    emAuto = 3,      // as emNewFolder unless the archive holds one top-level folder and nothing else
    emGiven = 4,     // the folder the caller passes
};

// Automatic mode: true unless the archive holds exactly one top-level folder and no top-level file.
bool KVArcNeedsOwnFolder(const TKVArcEntryList &Folders, const TKVArcEntryList &Files);
// Path, else Path(2), Path(3) ...: the first name no folder has. A file of that name does not count.
QString GetUniqueFolderName(const QString &Path);
// The archive's name without its last extension inside Dest, made unique; here a file or link of
// the name takes it too, so that the new folder is always new.
QString KVArcNewFolderFor(const QString &Dest, const QString &ArcFile);
// The answer the next archive of the same command starts with: an overwrite or skip that applies
// to all carries on; anything else (overwrite newer included) is asked again.
int KVCarriedArcAnswer(int Answer);

// The name proposed for a new archive: one entry's name without its extension; several entries:
// the drive's name at a root, else the folder's own name.
QString KVProposedArcName(const QStringList &Names, bool AtRoot, const QString &DriveName,
                          const QString &Folder);
// Folder and Name with exactly one separator between them.
QString KVJoinFolderName(const QString &Folder, const QString &Name);
// The settings field that keeps a format's outside archiver; null for ZIP and unknown formats.
QString *KVArchiverSetting(TKorvabineSetting &Settings, int Format);

// The progress window's counters during an archive run, fed by the archive's progress events.
struct TKVArcProgressCounter
{
    quint64 TotalBytes = 0;
    quint64 DoneBytes = 0;
    int TotalCount = 0;
    int DoneCount = 0;

    void Reset() { *this = TKVArcProgressCounter(); }
    // One event (a TKVProgressState with its text and value); what the window shows after it.
    TKVProgressView Step(int State, const QString &Text, quint64 Value);
};

} // namespace Korvabine
