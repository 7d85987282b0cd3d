#pragma once
// The one progress window of the window's own archive, split and join runs. The window owns it;
// the groups that run on the interface thread share it through IKVMainServices::RunProgress().

#include "core/KVCancelToken.h"
#include "core/KVProgressSink.h"

#include <QString>

#include <memory>

class IKVMainServices;
class TfProgress;
class TKVProgressWindow;

class TKVRunProgress
{
public:
    explicit TKVRunProgress(IKVMainServices &Main);
    ~TKVRunProgress();

    // Show disables the window and begins a run on FProgress; Close ends it and gives the window
    // back.
    void Show(const QString &Caption);
    void Close();
    // One step of the run shown; pending events run (paints, the Cancel button). True once the
    // user asked to cancel. Nothing happens while no progress is shown.
    bool Step(const Korvabine::TKVProgressView &View);
    bool Shown() const { return FShown; }
    // The progress window while it is open (none between runs, and none when FProgress is another
    // sink).
    TfProgress *Form() const;

    // Where the runs' progress goes: the window's progress window, or what a test puts here.
    Korvabine::IKVProgressSink *FProgress = nullptr;

private:
    IKVMainServices &FMain;
    std::unique_ptr<TKVProgressWindow> FProgressWindow;
    // The cancel of the running archive, split or join run.
    Korvabine::TKVCancelToken FRunCancel;
    bool FShown = false;
};
