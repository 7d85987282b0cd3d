/*
 * Gathers the starting folders for the destination dialog from the panes and records each chosen
 * destination for the run and for the saved history.
 */
#include "main/KVDestinationHistory.h"

#include "main/KVMainServicesIntf.h"
#include "operations/formSelectDest.h"
#include "panes/KVPaneSite.h"
#include "panes/KorvabineView.h"
#include "panes/sources/ListAdapter.h"
#include "settings/KVDestPathHistory.h"
#include "settings/KorvabineSetting.h"

#include <QFileInfo>

using namespace Korvabine;

QString TKVDestinationHistory::GetDestPath(const QString &Caption)
{
    QString target;
    // The other pane's folder is offered only when the setting defdest is 0, both panes are shown,
    // and that pane lists local files. Otherwise target stays empty.
    if (KZSetting && KZSetting->defdest == 0 && FMain.ViewCount() == 2 && FMain.ActiveView()) {
        // With two panes, FIndex 0 gives pane 1 and FIndex 1 gives pane 0.
        TKorvabineView *other = FMain.GetViews(1 - FMain.ActiveView()->FIndex);
        if (other && other->Caps().LocalFiles) target = other->Adapter()->GetPath();
    }
    QString current;
    if (FMain.ActiveView()) {
        switch (FMain.ActiveView()->GetViewMode()) {
        case vmLocal:
            current = FMain.ActiveView()->Adapter()->GetPath();
            break;
        // An archive pane offers the folder that holds the archive file. Other modes offer no
        // current folder.
        case vmArchive:
            if (auto *archive =
                    dynamic_cast<IKVArchiveSource *>(FMain.ActiveView()->Adapter()->ArchiveEnumerator()))
                current = QFileInfo(archive->GetArcFileName()).absolutePath();
            break;
        default:
            break;
        }
    }
    return TfSelectDest::Choose(FMain.Window(), Caption, current, target);
}

void TKVDestinationHistory::UpdateLastDest(const QString &Folder)
{
    // Set even when there are no settings, so it lasts for the run regardless of the saved
    // history.
    FLastDestination = Folder;
    if (KZSetting && KZSetting->desthistory) KZSetting->desthistory->Add(Folder);
}
