#pragma once
// The record of a multi-rename run, kept in the user-data folder from before its first move until it
// ends: every item's old and new path, then each rename as it is made (to and from temporary names
// too). A run that is killed half-way leaves it behind; read back, it tells where every entry is, so
// that the run can be finished or undone. A run holds a lock on its record while it lives, so that
// a record is never taken for a cut-short one while its run goes on.

#include "tools/rename/KVRenameMoves.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace Korvabine {

// Where the records live in the user-data folder; empty without one.
QString KVRenamePlanFolder(const QString &UserDir);

class TKVRenamePlanWriter
{
public:
    TKVRenamePlanWriter() = default;
    // Lets the record go (a record not ended stays for the next start).
    ~TKVRenamePlanWriter();
    TKVRenamePlanWriter(const TKVRenamePlanWriter &) = delete;
    TKVRenamePlanWriter &operator=(const TKVRenamePlanWriter &) = delete;

    // Writes a new record of the moves in Folder (made when missing) and puts it on the disk before
    // anything moves. Start, when given, is where each entry is before this run (by default its
    // old path). The record keeps which folder the run renames in: the one RunFolder is open on,
    // else the one the first item's folder path leads to. 0 or an error code; nothing may move
    // without a record.
    quint32 Begin(const QString &Folder, const QList<TKVRenameMove> &Moves, const QStringList &Start = {},
                  int RunFolder = -1);
    // The steps to give KVRenameAll; a rename whose line cannot be written is not made.
    TKVRenameSteps Steps();
    // After the run: the record goes when every entry is under its old or its new path (Where);
    // one left under a temporary name keeps it for the next start. With RunFolder, the entries are
    // looked up by name through it.
    void End(const QStringList &Where, int RunFolder = -1);
    QString Path() const { return FPath; }

private:
    quint32 Write(const QByteArray &Line);

    int FFd = -1;
    QString FPath;
    QList<TKVRenameMove> FMoves;
    quint32 FBroken = 0; // the first failed write: every later rename is stopped with it
};

// A record whose run was cut short.
struct TKVRenamePlan
{
    QString Path;               // the record itself
    QString Folder;             // the folder of its first item
    QList<TKVRenameMove> Moves; // each item's old path (Source) and new path (Target)
    QStringList Where;          // where each entry is now, as far as the record tells
    // The folder the run renamed in (device and inode), when the record tells it.
    bool FolderKnown = false;
    quint64 FolderDevice = 0;
    quint64 FolderInode = 0;
};

// The records in Folder that no running program holds, oldest first. Damaged ones are left as they
// are and out of the list: among them any that names a place other than its items' old and new
// paths, all in one folder, and their temporary names. One written no further than its plan
// (nothing moved) is removed.
QList<TKVRenamePlan> KVUnfinishedRenamePlans(const QString &Folder);

// Finishes the run of a record (Finish: every entry to its new path) or undoes it (every entry back
// to its old path), under a record of its own that replaces the old one. The entries are renamed by
// name through the run's folder, reached without following a link (or, when the record tells which
// folder it was, checked to be that one; a disk mounted again under another identity passes when its
// folder, reached without a link, holds the run's parked entries, or, on another device and with
// none parked, the names the record expects). The outcome per item as KVRenameAll gives it; a
// record taken meanwhile by another program, or gone, moves nothing and answers Error. A folder
// path that now leads to a link or to another folder than the run's moves nothing and answers
// FileChanged; one that leads nowhere (the disk out) moves nothing and answers FolderUnreached with
// the reason in Error. Both leave the record for later.
struct TKVResumedRename
{
    quint32 Error = 0;
    bool FolderUnreached = false;
    TKVRenameRun Run;
};
TKVResumedRename KVResumeRenamePlan(const TKVRenamePlan &Plan, bool Finish,
                                    const std::function<void(int Index)> &BeforeMove = {});

// Drops the record of a cut-short run on the user's word, leaving every entry where it is: 0, or
// SharingViolation when a running program holds it, or the error that kept it.
quint32 KVForgetRenamePlan(const TKVRenamePlan &Plan);

// The question that offers to finish (Yes) or undo (No) a cut-short run, Cancel leaving it for later
// and Forget dropping it.
QString KVRenamePlanQuestion(const TKVRenamePlan &Plan);
// What a resumed run leaves to tell: the entries that could not be moved and where each is; empty
// when all went.
QString KVResumedRenameFailures(const TKVRenamePlan &Plan, const TKVResumedRename &Resumed);
// The path each item of a resumed run ends under when that is its old or its new one, else its
// old one: what the folder-tree cache and the comments follow.
QStringList KVResumedRenamePaths(const TKVRenamePlan &Plan, const TKVResumedRename &Resumed);

} // namespace Korvabine
