#include "main/KVRunProgress.h"

#include "main/KVMainServicesIntf.h"
#include "operations/formProgress.h"
#include "panes/KorvabineView.h"
#include "panes/filelist/KVFileListView.h"

#include <QCoreApplication>
#include <QWidget>

TKVRunProgress::TKVRunProgress(IKVMainServices &Main)
    : FMain(Main), FProgressWindow(std::make_unique<TKVProgressWindow>(Main.Window()))
{
    FProgress = FProgressWindow.get();
}

TKVRunProgress::~TKVRunProgress() = default;

void TKVRunProgress::Show(const QString &Caption)
{
    FRunCancel.Reset();
    FMain.Window()->setEnabled(false);
    FShown = true;
    if (!FProgress) return;
    // The progress window is one of its own, so that questions asked during the run stay usable
    // while this one is disabled.
    Korvabine::TKVProgressStart start;
    start.Kind = Korvabine::TKVProgressKind::Archive;
    start.Caption = Caption;
    start.Token = &FRunCancel;
    FProgress->Begin(start);
}

TfProgress *TKVRunProgress::Form() const
{
    return FProgressWindow->Form();
}

void TKVRunProgress::Close()
{
    FMain.Window()->setEnabled(true);
    FMain.Window()->activateWindow();
    if (FMain.ActiveView()) FMain.ActiveView()->ListView()->setFocus();
    if (!FShown) return;
    FShown = false;
    if (FProgress) FProgress->End();
}

bool TKVRunProgress::Step(const Korvabine::TKVProgressView &View)
{
    if (!FShown) return false;
    if (FProgress) FProgress->Update(View);
    const bool cancelled = FRunCancel.IsCancelled();
    // Paints, and lets the Cancel button be pressed.
    QCoreApplication::processEvents();
    return cancelled;
}
