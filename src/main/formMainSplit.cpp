// Split, join and compare commands.

#include "main/formMainSplit.h"

#include "core/KVCommands.h"
#include "core/KVLangManager.h"
#include "core/formMsgBox.h"
#include "operations/KVFileIO.h"
#include "panes/KorvabineView.h"
#include "panes/filelist/KVFileList.h"
#include "panes/filelist/KVFileListView.h"
#include "panes/filelist/KVSelectedFiles.h"
#include "panes/sources/SourceKinds.h"
#include "shell/KVShellChangeNotify.h"
#include "shell/KVShellUtils.h"
#include "tools/compare/formCompareFolder.h"
#include "tools/split/KVFileSplitter.h"
#include "tools/split/formFileJoin.h"
#include "tools/split/formFileSplit.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QScopeGuard>

using namespace Korvabine;
using namespace Kvfilelistview;

TKVSplitCommands::TKVSplitCommands(IKVMainServices &Main) : FMain(Main)
{
    // Split and join are enabled only while no split or join is running and the active pane is in
    // local mode; the menu items and the keyboard commands share this one predicate, so they are
    // enabled or refused together.
    const auto localPane = [this] {
        return !FRunning && FMain.ActiveView() && FMain.ActiveView()->GetViewMode() == vmLocal;
    };
    // Compare needs both panes to exist and KVCompareAllowed to accept the pane count and the two
    // view modes.
    const auto twoLocalPanes = [this] {
        TKorvabineView *left = FMain.GetViews(0);
        TKorvabineView *right = FMain.GetViews(1);
        return left && right &&
               KVCompareAllowed(FMain.ViewCount(), left->GetViewMode(), right->GetViewMode());
    };
    FMain.Registry().OnItem(
        "miSplitFile", [this] { miSplitFileClick(); }, localPane);
    FMain.Registry().OnItem(
        "miJoinFile", [this] { miJoinFileClick(); }, localPane);
    FMain.Registry().OnItem(
        "miCompareFolder", [this] { miCompareFolderClick(); }, twoLocalPanes);
    // The keyboard commands call the same click handlers as the menu items, so the handlers check
    // their own preconditions again.
    FMain.Registry().OnCommand(
        kcSplitFile, [this] { miSplitFileClick(); }, localPane);
    FMain.Registry().OnCommand(
        kcJoinFiles, [this] { miJoinFileClick(); }, localPane);
}

void TKVSplitCommands::miSplitFileClick()
{
    // The pane is held in a QPointer because the dialog's exec runs an event loop in which the
    // pane can be destroyed; the check after exec then sees null and gives up.
    const QPointer<TKorvabineView> view = FMain.ActiveView();
    if (FRunning || !view) return;
    // A missing focused entry is passed to KVSplitAllowed as type -1.
    const TKVFileItem *item = view->ListView()->GetItemFocused();
    // The focused entry, not the selection.
    if (!KVSplitAllowed(true, view->GetViewMode(), item ? int(item->ItemType) : -1)) return;
    const QString folder = view->GetPath();
    const QString source = pruvoShell::PathAppendComponent(folder, item->GetFileName());

    TfFileSplit dialog(FMain.Window());
    dialog.ePath->setText(folder);
    dialog.FileName = source;
    // A negative result from GetFileSize is clamped to 0 before the unsigned conversion, so -1
    // becomes 0 rather than a wrapped size near 2^64.
    dialog.FileSize = quint64(qMax<qint64>(0, pruvoShell::GetFileSize(source)));
    // FRunning is checked again because a run may have started while the dialog was open.
    if (dialog.exec() != QDialog::Accepted || !view || FRunning) return;

    // The splitter and the target live in this frame, and the lambda captures them by reference;
    // Run calls Work before it returns.
    TKVFileSplitter splitter;
    splitter.FileName = dialog.FileName;
    splitter.SplitSize = dialog.SplitSize();
    // The target is built from the pane's folder, the path typed in the dialog and the file name
    // the dialog holds.
    const QString target = KVSplitTarget(folder, dialog.ePath->text(), dialog.FileName);
    if (KVRefuseEntryInTrash(FMain.Window(), KVFolderPart(target))) return;
    Run(
        KVLoadStr(QStringLiteral("SPLITTING"), QStringLiteral("Splitting a file...")), splitter,
        [&splitter, &target] { return splitter.Split(target); }, KVSplitOutcome);
}

void TKVSplitCommands::miJoinFileClick()
{
    const QPointer<TKorvabineView> view = FMain.ActiveView();
    if (FRunning || !view || view->GetViewMode() != vmLocal) return;
    TKVWorkingFileList &working = FMain.WorkingFiles();
    // Fills the window's shared working list from the pane and returns how many files it holds;
    // KVJoinAllowed then judges that count.
    const int count = view->GetWorkingFiles(&working, false, false, false);
    if (!KVJoinAllowed(true, view->GetViewMode(), count)) return;
    QStringList files;
    for (int i = 0; i < working.Files.Count(); ++i)
        files << working.Files.Strings(i);
    const QString folder = view->GetPath();

    TfFileJoin dialog(FMain.Window());
    // A name read from a ".crc" file or a piece's header is only ever a name in this folder.
    dialog.eFileName->setText(KVProposedJoinName(files.first()));
    dialog.SetFiles(files);
    if (dialog.exec() != QDialog::Accepted || !view || FRunning) return;
    if (KVRefuseEntryInTrash(FMain.Window(), KVFolderPart(KVJoinTarget(folder, dialog.eFileName->text()))))
        return;

    // The selection is kept by name: the entries go when the pane re-lists.
    TKVSelectedFiles &last = FMain.LastSelection();
    // The names of the current selection are copied before it is cleared, replacing whatever the
    // last selection held.
    last.Clear();
    const TKVSelectedFiles *selection = view->ListView()->SelectedFiles();
    for (int i = 0; i < selection->GetCount(); ++i)
        last.Add(selection->GetNames(i));
    view->ListView()->ClearSelection();

    TKVFileSplitter splitter;
    // The target is built again from the dialog text, the same way as for the trash check above.
    splitter.FileName = KVJoinTarget(folder, dialog.eFileName->text());
    splitter.IsText = dialog.chkIsText->isChecked();
    splitter.Files = dialog.Files();
    Run(
        KVLoadStr(QStringLiteral("JOINING"), QStringLiteral("Joining files...")), splitter,
        [&splitter] { return splitter.Join(); }, KVJoinOutcome);
}

void TKVSplitCommands::Run(const QString &Caption, TKVFileSplitter &Splitter,
                           const std::function<bool()> &Work,
                           TKVSplitJoinOutcome (*Outcome)(const TKVFileSplitter &))
{
    const QPointer<TKorvabineView> view = FMain.ActiveView();
    // FRunning is set first, so the predicates and Running() refuse a second run while Work runs
    // and events are processed.
    FRunning = true;
    // The counter, the shown percentage and the timer are reset, so the first progress event of
    // this run always reaches the window.
    FCounter.Reset();
    FShownPercent = -1;
    FSinceShown.invalidate();
    Splitter.OnProgress = [this](TKVFileSplitter *Sender, TKVFileProgressState State, const QString &Text,
                                 quint64 Value) { SplitterProgress(Sender, State, Text, Value); };
    // The pane's change notifier is switched off while the pieces are written; the closing guard
    // switches it back on after the re-list.
    if (view && view->ChangeNotify()) view->ChangeNotify()->SetActive(false);
    {
        // The closing steps run however the work ends.
        const auto closing = qScopeGuard([this, view] {
            CloseProgress();
            FRunning = false;
            if (!view) return;
            view->RefreshList(true, true, QString());
            if (view->ChangeNotify()) view->ChangeNotify()->SetActive(true);
        });
        // SplitterProgress drops every event while this flag is false, so it is set before the
        // window is shown.
        FProgressShown = true;
        FMain.RunProgress().Show(Caption);
        Work();
    }
    // A failed split or join is said, never announced as done.
    FLastOutcome = Outcome(Splitter);
    // A done run is announced; a failed one shows its message as a warning; an empty message shows
    // nothing.
    if (FLastOutcome.Done)
        FMain.OperationCompleted();
    else if (!FLastOutcome.Message.isEmpty())
        KVMessageBoxOver(FMain.Window(), QString(), QString(), FLastOutcome.Message, MB_OK | MB_ICONWARNING);
}

void TKVSplitCommands::CloseProgress()
{
    // The flag is cleared first, so progress events that come after the close are dropped.
    FProgressShown = false;
    FMain.RunProgress().Close();
}

void TKVSplitCommands::SplitterProgress(TKVFileSplitter *Sender, int State, const QString &Text,
                                        quint64 Value)
{
    if (!FProgressShown) return;
    // The end event closes the window at once rather than waiting for Run's guard.
    if (State == fpsEnd) {
        CloseProgress();
        // Paints the window given back.
        QCoreApplication::processEvents();
        return;
    }
    // FCounter turns the raw event into the percentage and text the window shows.
    const Korvabine::TKVProgressView view = FCounter.Step(State, Text, Value);
    // Bytes come a block at a time, thousands a second: the window hears of them when the
    // percentage moves, or often enough for its Cancel button.
    constexpr qint64 kQuietMs = 50;
    // Example: 42% was shown 20 ms ago and another byte event also gives 42%, so it is dropped; at
    // 43%, or once 50 ms have passed, it goes through.
    if (State == fpsBytes && view.Percent == FShownPercent && FSinceShown.isValid() &&
        FSinceShown.elapsed() < kQuietMs)
        return;
    // A negative percentage is passed on but does not replace the last shown value.
    if (view.Percent >= 0) FShownPercent = view.Percent;
    FSinceShown.start();
    const bool cancelled = FMain.RunProgress().Step(view);
    // A cancel that was already set stays set: a later false from Step never clears it.
    if (Sender && !Sender->Cancel) Sender->Cancel = cancelled;
}

void TKVSplitCommands::miCompareFolderClick()
{
    TKorvabineView *left = FMain.GetViews(0);
    TKorvabineView *right = FMain.GetViews(1);
    // The checks of the enable predicate are repeated, because the handler can be called while the
    // item's state is stale.
    if (!left || !right || !KVCompareAllowed(FMain.ViewCount(), left->GetViewMode(), right->GetViewMode()))
        return;
    TfCompareFolder dialog(FMain.Window());
    // The dialog is given the two panes' paths in left, right order.
    dialog.Execute(left->GetPath(), right->GetPath());
}
