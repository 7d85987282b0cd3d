/*
 * Owns one source per mode in FSources, created on first use in SetMode from CreateSource or the
 * shared factory registry, and points Enumerator at the active one, copying the pane's options and
 * forwarding its events. A move shows the wait cursor, calls OnBeforePathChange and lets the
 * source move; ListAndReport then re-fills FileList, lets OnAcceptPath refuse and roll back, and
 * reports OnPathChange.
 */
#include "panes/sources/ListAdapter.h"

#include "panes/filelist/KVFileList.h"
#include "shell/KVDriveList.h"

#include <QCursor>
#include <QGuiApplication>
#include <QHash>

using Kvfilelistview::TKVFileList;

namespace {

QHash<int, TKVEnumeratorFactory> &Registry()
{
    // One registry, built on first use, shared by every adapter.
    static QHash<int, TKVEnumeratorFactory> registry;
    return registry;
}

// The hourglass while a source moves; restored on every way out.
class THourglass
{
public:
    // Only a QGuiApplication can change the cursor; otherwise the guard does nothing.
    THourglass() : FShown(qobject_cast<QGuiApplication *>(QCoreApplication::instance()) != nullptr)
    {
        if (FShown) QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    }
    ~THourglass()
    {
        if (FShown) QGuiApplication::restoreOverrideCursor();
    }
    THourglass(const THourglass &) = delete;
    THourglass &operator=(const THourglass &) = delete;

private:
    bool FShown;
};

// Judged from the requested text only: an absolute path or a child name is mdOther.
int DirectionOf(const QString &Requested)
{
    if (Requested == QLatin1String("..")) return mdUp;
    if (Requested == QLatin1String("\\") || Requested == QLatin1String("/")) return mdRoot;
    return mdOther;
}

} // namespace

void TKVFileListAdapter::RegisterSource(TKVAdapterMode Mode, TKVEnumeratorFactory Factory)
{
    // A second registration for a mode replaces the first.
    Registry().insert(int(Mode), std::move(Factory));
}

TKVFileListAdapter::TKVFileListAdapter(QWidget *ListView, TKVFileList *FileList)
    : FileList(FileList), ListView(ListView)
{}

TKVFileListAdapter::~TKVFileListAdapter() = default;

TKVFileListEnumerator *TKVFileListAdapter::Source(TKVAdapterMode Mode) const
{
    if (Mode <= amNone || Mode > amArchive) return nullptr;
    return FSources[size_t(Mode)].get();
}

void TKVFileListAdapter::SetMode(TKVAdapterMode NewMode)
{
    if (NewMode == FMode) return;
    bool allow = true;
    // Clearing allow leaves the mode and source as they were.
    if (OnModeChange) OnModeChange(this, FMode, NewMode, allow);
    if (!allow) return;
    // The list is the next source's from here on.
    if (Enumerator) Enumerator->StopReading();
    FMode = NewMode;
    if (NewMode <= amNone || NewMode > amArchive) {
        Enumerator = nullptr;
        return;
    }
    auto &source = FSources[size_t(NewMode)];
    if (!source) {
        // FMode already equals NewMode here.
        if (CreateSource) source = CreateSource(FMode);
        if (!source) {
            if (const auto factory = Registry().value(int(NewMode))) source = factory();
        }
    }
    // A source kind that is not registered leaves the pane without a source.
    Enumerator = source.get();
    if (!Enumerator) return;
    // Options are copied on every entry to a mode, so changes made under another source reach this
    // one.
    Enumerator->IncludeHidden = IncludeHidden;
    Enumerator->Filter = Filter;
    Enumerator->ShowDriveList = ShowDriveList;
    Enumerator->TimerOwner = ListView;
    Enumerator->OnAfterGetList = [this](TKVFileListEnumerator *Sender, TKVFileList *List) {
        EnumAfterGetList(Sender, List);
    };
    if (OnListGrow)
        Enumerator->OnListGrow = [this](TKVFileListEnumerator *Sender, TKVFileList *List, bool Before,
                                        bool Done) {
            if (auto call = OnListGrow) call(Sender, List, Before, Done);
        };
    // Checked at call time: a handler cleared later means growth may go on and the pane counts as
    // drawn.
    if (OnMayGrow) Enumerator->OnMayGrow = [this] { return !OnMayGrow || OnMayGrow(); };
    if (OnUndrawn) Enumerator->OnUndrawn = [this] { return OnUndrawn && OnUndrawn(); };
}

bool TKVFileListAdapter::ListAndReport(const QString &OldPath, int Direction, bool Refresh)
{
    const QString now = Enumerator->GetPath();
    // Without Refresh or FileList nothing is listed and OnAcceptPath is skipped, yet OnPathChange
    // still fires.
    if (Refresh && FileList) {
        Enumerator->GetList(FileList);
        if (OnAcceptPath && now != OldPath && !OldPath.isEmpty()) {
            bool accept = true;
            OnAcceptPath(this, OldPath, now, accept);
            if (!accept) {
                // Saved because returning and re-listing may overwrite it; if returning fails, the
                // list keeps showing the refused folder.
                const quint32 why = Enumerator->LastError;
                if (Enumerator->SetPath(OldPath)) Enumerator->GetList(FileList);
                Enumerator->LastError = why;
                return false;
            }
        }
    }
    if (OnPathChange) OnPathChange(this, OldPath, now, Direction);
    return true;
}

bool TKVFileListAdapter::SetPath(const QString &NewPath, bool Refresh)
{
    if (!Enumerator) return false;
    const QString old = Enumerator->GetPath();
    // The cursor is restored on every return from here.
    THourglass hourglass;
    const int direction = DirectionOf(NewPath);
    if (OnBeforePathChange) OnBeforePathChange(this, old, NewPath, direction);
    // A failed SetPath skips listing and OnPathChange.
    return Enumerator->SetPath(NewPath) && ListAndReport(old, direction, Refresh);
}

bool TKVFileListAdapter::MoveUpOrToRoot(int Direction, bool Refresh)
{
    // At the root no hook is called.
    if (!Enumerator || Enumerator->IsRoot()) return false;
    const QString old = Enumerator->GetPath();
    // The target is unknown until the source moves, so Requested is empty.
    if (OnBeforePathChange) OnBeforePathChange(this, old, QString(), Direction);
    const bool ok = Direction == mdUp ? Enumerator->SetToParent() : Enumerator->SetToRoot();
    return ok && ListAndReport(old, Direction, Refresh);
}

bool TKVFileListAdapter::SetToParent(bool Refresh)
{
    return MoveUpOrToRoot(mdUp, Refresh);
}

bool TKVFileListAdapter::SetToRoot(bool Refresh)
{
    return MoveUpOrToRoot(mdRoot, Refresh);
}

QString TKVFileListAdapter::GetPath() const
{
    return Enumerator ? Enumerator->GetPath() : QString();
}

quint32 TKVFileListAdapter::GetLastError() const
{
    return Enumerator ? Enumerator->LastError : 0;
}

void TKVFileListAdapter::SetFilter(const QString &Value)
{
    Filter = Value;
    if (Enumerator) Enumerator->Filter = Value;
}

void TKVFileListAdapter::SetIncludeHidden(bool Value)
{
    IncludeHidden = Value;
    if (Enumerator) Enumerator->IncludeHidden = Value;
}

void TKVFileListAdapter::SetShowDriveList(bool Value)
{
    // Only stored: UpdateDriveList reads it, and SetMode copies it into a source.
    ShowDriveList = Value;
}

void TKVFileListAdapter::UpdateDriveList(pruvoShell::TKVDriveList *Drives)
{
    if ((FMode != amFileSystem && FMode != amArchive) || !FileList) return;
    Kvfilelistview::TKVFileListUpdate update(FileList);
    // Drive entries sit at the end, so deleting from the back stops at the first other entry.
    for (int i = FileList->Count() - 1; i >= 0 && FileList->GetItems(i)->ItemType == Kvfilelistview::fitDrive;
         --i)
        FileList->Delete(i);
    // Old drive entries are removed even when none are added back.
    if (!ShowDriveList || !Drives) return;
    for (int i = 0; i < Drives->GetCount(); ++i) {
        pruvoShell::TKVDriveInfo *drive = Drives->GetItems(i);
        // The drive's letter (a mount point's first character is "/" for every drive).
        if (auto *item = FileList->Add(QString(drive->Letter()), drive->Name, 0, 0, KVAttr::Drive))
            item->SetDriveInfo(drive);
    }
}

void TKVFileListAdapter::EnumAfterGetList(TKVFileListEnumerator *Sender, TKVFileList *List)
{
    if (auto call = OnAfterGetList) call(Sender, List);
}
