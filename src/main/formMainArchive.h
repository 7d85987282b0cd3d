#pragma once
// Archive commands: extracting (chosen, current, new or automatic folder), adding to an
// archive, and the archive events of a running job, with the one progress window of the window's
// own archive runs.

#include "core/KVCancelToken.h"
#include "main/KVArchiveRules.h"
#include "main/KVMainServicesIntf.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class TfProgress;
class TKVProgressWindow;
class TKVArchive;
struct TKVArcFileItem;

class TKVArchiveCommands : public QObject
{
public:
    explicit TKVArchiveCommands(IKVMainServices &Main);
    ~TKVArchiveCommands() override;

    // Tag 0 asks for a folder, 1 the current folder, 2 a new folder, 3 decides by the archive.
    void miArcExtractClick(int Tag);
    // Mode: a TKVExtractMode; Folder is used in emGiven only.
    void FuncExtract(int Mode, const QString &Folder);
    void pmArchivePopup();
    void miArcAddToArchiveClick(bool Move);
    bool AddToArchive(TKVArcAddInfo *Info, const QStringList &Files);
    // Extracts the named entries of Archive into Folder (all when none are named); Answer carries
    // the file-exists answers in and the last one out.
    void ExtractArchive(const QString &Archive, const QString &Folder, const QStringList &Names, int &Answer,
                        int Mode);
    void ArcGetPassword(void *Sender, const QString &Archive, QByteArray &Password, bool &Cancel);

    // The one progress window of the window's own archive, split and join runs: Show disables the
    // window and begins a run on FProgress, Close ends it and gives the window back.
    void ShowProgress(const QString &Caption);
    void CloseProgress();
    // One step of the run shown; pending events run (paints, the Cancel button). True once the
    // user asked to cancel. Nothing happens while no progress is shown.
    bool ProgressStep(const Korvabine::TKVProgressView &View);
    bool ProgressShown() const { return FProgressShown; }
    // The progress window while it is open (none between runs, and none when FProgress is another
    // sink).
    TfProgress *ProgressForm() const;
    void ArcProgress(int State, const QString &Text, quint64 Value);
    void ArcChangeVolume(const QString &Volume, int &Answer);
    void ArcFileExists(TKVArcFileItem *Item, const QString &DestPath, int &Answer);
    // While an archive run is on, a second one is refused and the window does not close.
    bool ArchiveRunning() const { return FArcRunning; }
    // The window's one archive run: Begin holds it for Archive; End frees the archive, closes the
    // progress and announces only a run that went well.
    void BeginArchiveRun(TKVArchive *Archive);
    void EndArchiveRun(std::unique_ptr<TKVArchive> &Archive, bool Ok);

    // The chooser of the Extract command; tests replace it. Empty: cancelled.
    std::function<QString(const QString &Caption, const QString &Current, const QString &Target)>
        OnChooseExtractDest;
    // Where the runs' progress goes: the window's progress window, or what a test puts here.
    Korvabine::IKVProgressSink *FProgress = nullptr;
    Korvabine::TKVArcProgressCounter FArcCounter;
    TKVArchive *FRunArchive = nullptr; // the archive of the running extraction or add
    bool FArcRunning = false;
    // Whether the last extraction or add succeeded; only success ends with the completion step.
    bool FArcLastResult = false;

private:
    IKVMainServices &FMain;
    std::unique_ptr<TKVProgressWindow> FProgressWindow;
    // The cancel of the running archive, split or join run.
    Korvabine::TKVCancelToken FRunCancel;
    bool FProgressShown = false;
};
