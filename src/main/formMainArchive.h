#pragma once
// Archive commands: extracting (chosen, current, new or automatic folder), adding to an
// archive, and the archive events of a running job, shown in the window's run progress.

#include "main/KVArchiveRules.h"
#include "main/KVMainServicesIntf.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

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
    Korvabine::TKVArcProgressCounter FArcCounter;
    TKVArchive *FRunArchive = nullptr; // the archive of the running extraction or add
    bool FArcRunning = false;
    // Whether the last extraction or add succeeded; only success ends with the completion step.
    bool FArcLastResult = false;

private:
    IKVMainServices &FMain;
    // Opens the window's progress under Caption for an archive run.
    void ShowProgress(const QString &Caption);
};
