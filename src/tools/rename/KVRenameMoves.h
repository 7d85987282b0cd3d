#pragma once
// Renaming on the local file system without ever replacing an entry: one rename, and many renames
// at once whose new names may be each other's old names (chains a->b, b->c and swaps a->b, b->a).
// Every function answers stored error codes (shell/KVFileTypes.h), 0 for success.

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace Korvabine {

// Renames Source to Target; an entry at Target is never replaced (AlreadyExists). A change of
// letter case alone on a file system that ignores case goes through a free temporary name.
quint32 KVRenameNoReplace(const QString &Source, const QString &Target);

// A free temporary name in the folder of Path that still shows which entry it holds.
QString KVRenameTempPath(const QString &Path);
// True when KVRenameTempPath can give Temp for Path.
bool KVIsRenameTempOf(const QString &Temp, const QString &Path);
// The path a temporary name that shows its entry was made from (Temp without its tag); empty for a
// path that is no such name.
QString KVRenameTempBase(const QString &Temp);

struct TKVRenameMove
{
    QString Source;
    QString Target;
};

// Told of every rename a run makes (to and from temporary names too), so that a record of the run
// can say where each entry is should the run be killed half-way.
struct TKVRenameSteps
{
    // Before a rename of move Index's entry: 0 lets it go ahead; an error code stops this rename,
    // which then fails with that code.
    std::function<quint32(int Index, const QString &From, const QString &To)> Going;
    // After it, with its outcome (0 done).
    std::function<void(quint32 Error)> Went;
};

struct TKVRenameRun
{
    QList<quint32> Results; // per move: 0 renamed (or already under its name), else an error code
    QStringList Where;      // per move: where the entry is now (its source, target, or a temporary name)
};

// Carries out every move without replacing anything. A move whose target is the source of another
// waits until that one has moved; moves that form a circle go through a temporary name. When a move
// of a circle fails, the circle's moves that were done are undone (RequestAborted), so every entry
// ends under its old or its new name; only when even that fails does one stay under a temporary name,
// which Where then tells. BeforeMove is called once per move, in the order the moves are tried;
// Steps hears of each rename as it is made. With a Folder descriptor, every path of Moves lies
// directly in that folder and each rename goes by name through it, never by the folder's path.
TKVRenameRun KVRenameAll(const QList<TKVRenameMove> &Moves,
                         const std::function<void(int Index)> &BeforeMove = {},
                         const TKVRenameSteps &Steps = {}, int Folder = -1);

} // namespace Korvabine
