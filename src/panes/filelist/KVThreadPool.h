#pragma once
// The worker threads that walks over large lists split their parts between.

#include <QtGlobal>
#include <functional>

namespace Kvfilelistview {

// Runs Work(0) .. Work(Count - 1) at once, the first on the calling thread, the rest on a
// pool of threads kept for it (starting threads for each walk cost more than some walks). When
// the pool is busy with another caller's work, or called from its own threads or from the
// interface thread (which never waits for others to get a processor), every part runs here in turn.
void KVRunParallel(int Count, const std::function<void(int)> &Work);
// How many threads a walk over Count entries is worth splitting into; 1 on the interface thread.
int KVWorkersFor(qsizetype Count);

} // namespace Kvfilelistview
