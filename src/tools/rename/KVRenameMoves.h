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

struct TKVRenameMove
{
    QString Source;
    QString Target;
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
// which Where then tells. BeforeMove is called once per move, in the order the moves are tried.
TKVRenameRun KVRenameAll(const QList<TKVRenameMove> &Moves,
                         const std::function<void(int Index)> &BeforeMove = {});

} // namespace Korvabine
