#pragma once
// Files that wait beside their targets under a temporary name of the program's own pattern
// (".kv-XXXXXXXX.part"), and what a killed program left of them. Whoever makes such names keeps a
// record of the folders it makes them in: a file of its own in the record folder, locked for as
// long as its holder lives. A record that nobody holds locked any more belongs to a program that
// ended without clearing up; its folders are cleared of names of the pattern, and it goes once each
// of them was cleared or is gone for good (one out of reach, or held by a live record, keeps it for
// a later sweep). A folder counts as seen only where its inode is the recorded one: the empty mount
// point of a drive that is not mounted now is not the folder. A folder is cleared too when a holder
// first makes such a name in it. Never cleared: a folder that a live record holds, anything but
// regular files of the exact pattern, and files of other users. A record line names a folder only
// when it is whole, absolute and free of NUL. A holder that could not remove one of its names (the
// drive went away) leaves its record for a sweep, as a killed one does.

#include <QByteArray>
#include <QString>

#include <map>
#include <mutex>
#include <set>
#include <sys/types.h>
#include <utility>

namespace Korvabine {

// A name of the pattern in Folder, free when it was made.
QByteArray KVPartName();
bool KVIsPartName(const char *Name);

class TKVPartRecord
{
public:
    TKVPartRecord() = default;
    // Removes the record: its holder has no name of the pattern waiting any more.
    ~TKVPartRecord();
    TKVPartRecord(const TKVPartRecord &) = delete;
    TKVPartRecord &operator=(const TKVPartRecord &) = delete;

    // Called before the first name of the pattern is made in the folder Dir (Path names it): the
    // folder goes into the record, and names of the pattern that nobody holds are cleared from it.
    // False, with errno set, when the folder could not be recorded: no such name may be made there,
    // since nothing would clear it after a kill.
    bool Claim(int Dir, const QString &Path);
    // The same for the folder that holds Path.
    bool ClaimFolderOf(const QString &Path);
    // A name of the pattern in a claimed folder could not be removed (its drive went away, say):
    // the record is not removed when it closes, so a later sweep clears that name once it can.
    void Kept();
    // The record goes, unless a name it holds may remain (Kept): then it is let go for a sweep. A
    // later Claim starts a new one.
    void Close();
    // Why the last claim of the folder Dir failed, as long as it is not claimed: the text that names
    // the record folder that could not be written, where Error is that claim's error; empty else.
    QString FailureText(int Dir, quint32 Error) const;

private:
    int ClaimLocked(int Dir, const QString &Path, const std::pair<dev_t, ino_t> &Key);
    // Writes Line into the record in Folder, made first if need be; 0 or the errno.
    int WriteLine(const QString &Folder, const QByteArray &Line);
    int Append(const QByteArray &Line);

    mutable std::mutex FLock;
    int FFd = -1;    // the record, locked
    off_t FSize = 0; // up to the end of its last whole line
    QString FFolder;
    QByteArray FName;
    std::set<std::pair<dev_t, ino_t>> FClaimed;
    bool FKept = false;
    // Folders whose claim failed: the error, and the record folder that could not be written.
    std::map<std::pair<dev_t, ino_t>, std::pair<quint32, QString>> FFailed;
};

// Clears the folders of records whose holders are gone and removes those records. Folders are
// looked up by path without the records lock, so a server that does not answer holds this sweep
// alone, never a job that claims a folder meanwhile.
void KVSweepDeadPartRecords();
// The same on a thread of its own (a folder on a server that hangs must not hold the caller); one
// at a time. The end of the application stops it and waits for it (KVStopSweepOfDeadPartRecords).
void KVStartSweepOfDeadPartRecords();
// Stops the sweep under way at its next folder and waits for it to end. One that waits in a call
// on a server that does not answer is waited for a short while only: it ends by itself once the
// call returns, and uses nothing that goes with the program's end.
void KVStopSweepOfDeadPartRecords();
// Where the records are kept: by default "korvabine/jobs" in the user's cache folder, which
// every running copy of the program of this user shares whatever its user-data folder.
void KVSetPartRecordFolder(const QString &Folder);
QString KVPartRecordFolder();

} // namespace Korvabine
