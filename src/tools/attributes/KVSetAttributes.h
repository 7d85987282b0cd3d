#pragma once
// Changing attributes and times of local entries, without a window: the attribute word maps onto
// the owner's write bit (read-only) and nothing else can be set; times are access and write time.
// Links are changed themselves (their time) and never followed, so nothing outside a chosen tree is
// ever touched, and no walk uses or changes the process's current folder.

#include "shell/KVFileTypes.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>

namespace Korvabine {

// What a change gave: 0, or the first error met and the entry it was met at.
struct TKVAttrOutcome
{
    quint32 Error = 0;
    QString FailedPath;
    bool Ok() const { return Error == 0; }
    explicit operator bool() const { return Ok(); }
};

// The permission bits an entry gets for an attribute word: read-only clears the owner's write bit, its
// absence restores it; every other bit stays as it is.
quint32 KVModeForAttributes(quint32 Mode, quint32 Attributes);
// Sets the attribute word of one entry; a link has no bits of its own and is left as it is (0).
quint32 KVSetEntryAttributes(const QString &Path, quint32 Attributes);
// Sets the access and write time of the entry itself (a link's own, never its target's).
quint32 KVSetEntryTime(const QString &Path, TKVFileTime Time);

// Folders below this many levels are not entered; such a tree is reported (FilenameExcedRange).
constexpr int KVMaxAttrDepth = 256;

// Gives everything below Folder the Attributes and the Time (each only when given), depth first; with
// Folders also each sub-folder its own after its contents. Folder itself is not changed. Every
// sub-folder is opened relative to its parent and never through a link; a folder that leads back
// to one of its parents (a bind mount) is not entered twice. Stops at the first entry that fails,
// also when a later step of that entry would succeed.
TKVAttrOutcome SetAttrRecursive(const QString &Folder, const quint32 *Attributes, const TKVFileTime *Time,
                                bool Folders);

// A local date and time as a file time, by the time-zone rules in force on that date.
TKVFileTime KVLocalToFileTime(const QDate &Date, const QTime &Time);

// The attribute dialog's answer for one entry.
struct TKVAttrChoice
{
    int Result = 2; // 1 OK, 12 All, 5 Skip, 2 Cancel
    quint32 Attributes = 0;
    TKVFileTime Time = 0;
    bool ChangeTime = false;
    bool Recursive = false;
    bool ApplyToFolder = true;
};

// Applies an OK or All answer to one entry as the attribute command does. A folder: with Recursive
// everything below it (its own time never changes), then with ApplyToFolder its own attributes. A
// file or link: its attributes, then with ChangeTime its time. Any failed step fails the entry.
TKVAttrOutcome KVApplyAttrChoice(const QString &Path, const TKVAttrChoice &Choice);

// What the attribute command needs from the window.
struct TKVChangeAttrSteps
{
    // Shows the dialog for entry Index of Count with its attributes and its last-write time as local
    // time (the time of the entry before it when it cannot be read).
    std::function<TKVAttrChoice(int Index, int Count, const QString &Path, quint32 Attributes,
                                const QDateTime &LocalTime)>
        Ask;
    // An entry whose change failed; it stays selected.
    std::function<void(const QString &Path, const TKVAttrOutcome &Outcome)> ReportError;
    // An entry that was handled (changed or skipped): the window deselects it.
    std::function<void(const QString &Path)> Done;
};

// The attribute command over local entries: asks for each until All, which applies the same answer to
// the rest without asking; Cancel ends the loop. Returns the number of entries that failed.
int KVChangeAttributes(const QStringList &Paths, const TKVChangeAttrSteps &Steps);

} // namespace Korvabine
