/*
 * KVPlanFinishedJob walks the job's sources in order and keeps only those whose result is a
 * success. For each kept source it records the item, its arrival name at the same index as Items,
 * and a tree-cache entry if it is a folder. Results, WasFolder and DestNames may be shorter than
 * Sources.
 */
#include "main/KVOperationDone.h"

#include "operations/KVOperationTypes.h"

#include <QFileInfo>

namespace Korvabine {

TKVFinishedPlan KVPlanFinishedJob(const TKVFinishedJob &Job,
                                  const std::function<bool(const QString &Path, bool &Exists)> &IsFolderNow)
{
    TKVFinishedPlan plan;
    for (qsizetype k = 0; k < Job.Sources.size(); ++k) {
        // A source past the end of Results is given NotProcessed.
        const int result = size_t(k) < Job.Results.size() ? Job.Results[size_t(k)] : KVOpResult::NotProcessed;
        if (!KVOpResult::IsSuccess(result)) continue;
        const QString &source = Job.Sources.at(k);
        plan.Items.append(source);
        // A destination recorded for an item is where it went (another name on arrival).
        const QString dest = Job.DestNames.value(k);
        // A name is appended for every kept item, empty or not, so ArrivalNames lines up with
        // Items.
        plan.ArrivalNames.append(dest.isEmpty() ? QString() : QFileInfo(dest).fileName());
        bool folder;
        if (size_t(k) < Job.WasFolder.size()) {
            folder = Job.WasFolder[size_t(k)];
        } else {
            bool exists = false;
            folder = IsFolderNow ? IsFolderNow(source, exists) : false;
            if (!exists) folder = true;
        }
        if (!folder) continue;
        // Only a NewName result takes the destination's name, and the bounds check guards a short
        // DestNames.
        if (result == KVOpResult::NewName && k < Job.DestNames.size())
            plan.TreePaths.append({source, QFileInfo(Job.DestNames.at(k)).fileName()});
        else
            plan.TreePaths.append({source, QString()});
    }
    return plan;
}

} // namespace Korvabine
