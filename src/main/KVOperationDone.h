#pragma once
// What the end of a file job means for the folder-tree cache and the file descriptions: which
// items moved on, and which of them were folders.

#include "panes/tree/KVTreeListManager.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace Korvabine {

struct TKVFinishedJob
{
    int Type = -1; // 0 copy, 1 move, 2 delete
    QStringList Sources;
    std::vector<int> Results;
    // Whether each source was a folder when the job began; an empty list means unknown.
    std::vector<bool> WasFolder;
    QStringList DestNames; // the destination of each source (full paths), where known
    QString DestPath;
};

struct TKVFinishedPlan
{
    QStringList Items;                 // sources that were done: their descriptions follow them
    QStringList ArrivalNames;          // for each item, the name it got elsewhere; empty: its own
    QList<TKVTreePathEntry> TreePaths; // folders among them for the tree cache
};

// Items with a result from -3 to 0 are kept. A folder is known from the job's own record, taken
// before it worked; without a record IsFolderNow decides, and a source that is gone counts as a
// folder since nothing else can be told of it. A folder given another name on arrival carries
// that name into its tree entry; every item's name at its destination is in ArrivalNames.
TKVFinishedPlan KVPlanFinishedJob(const TKVFinishedJob &Job,
                                  const std::function<bool(const QString &Path, bool &Exists)> &IsFolderNow);

} // namespace Korvabine
