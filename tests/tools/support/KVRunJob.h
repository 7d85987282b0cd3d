#pragma once
// Runs a file job from a test and waits for its end.

namespace Korvabine {
class TKVFileOperation;
}

// Runs Job and waits on this thread until it has ended (an end that comes before the wait still
// waits in the queue); false when it has not ended within the hang bound of KVTestWait.h.
bool KVRunJobToEnd(Korvabine::TKVFileOperation &Job);
