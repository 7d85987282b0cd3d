#pragma once
// A progress sink for tests: records every call and, when told, cancels or pauses the run at a
// given update. Thread-safe.

#include "core/KVCancelToken.h"
#include "core/KVProgressSink.h"

#include <mutex>
#include <vector>

namespace Korvabine {

class TKVScriptedProgressSink : public IKVProgressSink
{
public:
    void Begin(const TKVProgressStart &Start) override
    {
        std::lock_guard<std::mutex> guard(FLock);
        FBegins.push_back(Start);
        FToken = Start.Token;
        FSinceBegin = 0;
        FOn = true;
    }

    void Update(const TKVProgressView &View) override
    {
        std::lock_guard<std::mutex> guard(FLock);
        if (!FOn) {
            ++FStray;
            return;
        }
        FUpdates.push_back(View);
        ++FSinceBegin;
        if (!FToken) return;
        if (FSinceBegin == FCancelAt) FToken->Cancel();
        if (FSinceBegin == FPauseAt) FToken->Pause();
    }

    void End() override
    {
        std::lock_guard<std::mutex> guard(FLock);
        ++FEnds;
        FOn = false;
        FToken = nullptr;
    }

    // At the Count-th update after a Begin (1 the first), the run's token is cancelled or paused.
    void CancelAt(int Count)
    {
        std::lock_guard<std::mutex> guard(FLock);
        FCancelAt = Count;
    }
    void PauseAt(int Count)
    {
        std::lock_guard<std::mutex> guard(FLock);
        FPauseAt = Count;
    }

    std::vector<TKVProgressStart> Begins() const
    {
        std::lock_guard<std::mutex> guard(FLock);
        return FBegins;
    }
    std::vector<TKVProgressView> Updates() const
    {
        std::lock_guard<std::mutex> guard(FLock);
        return FUpdates;
    }
    int Ends() const
    {
        std::lock_guard<std::mutex> guard(FLock);
        return FEnds;
    }
    // Updates that came while no run was on (before Begin or after End): a sink must never see one.
    int Stray() const
    {
        std::lock_guard<std::mutex> guard(FLock);
        return FStray;
    }

private:
    mutable std::mutex FLock;
    std::vector<TKVProgressStart> FBegins;
    std::vector<TKVProgressView> FUpdates;
    int FEnds = 0;
    int FStray = 0;
    int FSinceBegin = 0;
    int FCancelAt = 0;
    int FPauseAt = 0;
    bool FOn = false;
    TKVCancelToken *FToken = nullptr;
};

} // namespace Korvabine
