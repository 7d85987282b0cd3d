/*
 * Keeps the multi-rename items, their rules and the preview, and carries out the run. Any change
 * to the rules, and a change of items while rules exist, calls BuildNewNames. It applies each rule
 * in order to every item, starting again from the old names. Run checks the preview first. It then
 * writes a record of the planned moves when PlanFolder is set, hands all moves to KVRenameAll, and
 * only then stores Results and Where. KVRenamedPaths reads those back.
 */
#include "tools/rename/KVRenameManager.h"

#include "core/KVFileNameCheck.h"
#include "core/KVLangManager.h"
#include "core/formMsgBox.h"
#include "operations/KVFileIO.h"
#include "shell/KVBoxFit.h"
#include "shell/KVShellUtils.h"
#include "tools/rename/KVRenameMoves.h"
#include "tools/rename/KVRenamePlan.h"

#include <QApplication>
#include <QMessageBox>

#include <utility>

namespace Korvabine {

namespace {

// The hourglass for the length of a computation, where there is a screen to show it on.
class TBusyCursor
{
public:
    // A cursor can only be set under a QApplication; a console or test run under a plain
    // QCoreApplication skips it.
    TBusyCursor() : FOn(qobject_cast<QApplication *>(QCoreApplication::instance()) != nullptr)
    {
        if (FOn) QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    // The destructor restores the cursor on every return path of the computation it guards.
    ~TBusyCursor()
    {
        if (FOn) QApplication::restoreOverrideCursor();
    }
    TBusyCursor(const TBusyCursor &) = delete;
    TBusyCursor &operator=(const TBusyCursor &) = delete;

private:
    bool FOn;
};

} // namespace

TKVRenameManager::~TKVRenameManager() = default;

void TKVRenameManager::SetFiles(const QStringList &Value)
{
    FFiles = Value;
    FilesChange();
}

void TKVRenameManager::FilesChange()
{
    OldNames.clear();
    for (const QString &path : std::as_const(FFiles))
        OldNames.append(KVFileNamePart(path));
    // With no rules NewNames is left as it was; only OldNames is refilled.
    if (!FActions.empty()) BuildNewNames();
}

void TKVRenameManager::AddAction(TKVRenameAction *Rule)
{
    // The unique_ptr owns the rule from here on, so the caller must not delete it.
    FActions.emplace_back(Rule);
    BuildNewNames();
}

void TKVRenameManager::DeleteAction(int Index)
{
    // An index out of range is ignored and the preview is not recomputed.
    if (Index < 0 || Index >= GetActionCount()) return;
    FActions.erase(FActions.begin() + Index);
    BuildNewNames();
}

void TKVRenameManager::ExchangeAction(int I, int J)
{
    if (I < 0 || J < 0 || I >= GetActionCount() || J >= GetActionCount()) return;
    std::swap(FActions[size_t(I)], FActions[size_t(J)]);
    BuildNewNames();
}

void TKVRenameManager::ClearActions()
{
    FActions.clear();
    // Results are kept, so a later build resizes them rather than starting empty.
    NewNames.clear();
}

void TKVRenameManager::BuildNewNames()
{
    TBusyCursor busy;
    const qsizetype n = OldNames.size();
    // The resize keeps existing codes and gives any new item 0.
    Results.resize(n);
    NewNames = OldNames;
    // Asked once per computation rather than once per rule and item.
    QList<bool> folders(n, false);
    for (qsizetype j = 0; j < n && j < FFiles.size(); ++j)
        folders[j] = pruvoShell::IsDirectory(FFiles.at(j));
    // Rules run in list order, and each one finishes all items before the next starts. A numbering
    // rule therefore counts through the items in the caller's order.
    for (const auto &rule : FActions) {
        rule->DoAction(nullptr, false); // a numbering rule starts again at its start value
        for (qsizetype j = 0; j < n; ++j)
            rule->DoAction(&NewNames[j], folders.at(j));
    }
}

int TKVRenameManager::FirstInvalidName() const
{
    for (qsizetype i = 0; i < NewNames.size(); ++i)
        if (!IsValidFileName(NewNames.at(i))) return int(i);
    return -1;
}

QString TKVRenameManager::InvalidNamesText() const
{
    QString text =
        KVLoadStr(QStringLiteral("REN_INVALIDNAMES"),
                  QStringLiteral("There are invalid file names.\nFile names with red color are invalid "
                                 "names. Please, correct names then try again."));
    const int bad = FirstInvalidName();
    if (bad >= 0) {
        const QString name = NewNames.at(bad);
        // An empty new name would show nothing, so the old name identifies the item instead.
        text += QStringLiteral("\n\n") + (name.isEmpty() ? OldNames.value(bad) : name) +
                QStringLiteral(": ") + KVNameFaultText(KVCheckFileName(name));
    }
    return text;
}

void TKVRenameManager::Refuse(const QString &Text) const
{
    // When OnRefused is set it takes the place of the message box entirely.
    if (OnRefused) {
        OnRefused(Text);
        return;
    }
    QMessageBox box(QMessageBox::Information,
                    KVLoadStr(QStringLiteral("REN_TITLE"), QStringLiteral("Rename")), Text, QMessageBox::Ok);
    box.setObjectName(QStringLiteral("InvalidNames"));
    pruvoShell::KVFitMessageBox(box);
    box.exec();
}

bool TKVRenameManager::Run()
{
    if (FirstInvalidName() >= 0) {
        Refuse(InvalidNamesText());
        return false;
    }
    QList<TKVRenameMove> moves;
    // Each move keeps the item in its own folder and changes only the last path element.
    const qsizetype n = std::min(FFiles.size(), NewNames.size());
    moves.reserve(n);
    for (qsizetype i = 0; i < n; ++i)
        moves.append({FFiles.at(i), KVJoinPath(KVFolderPart(FFiles.at(i)), NewNames.at(i))});
    // Without its record a run killed half-way could leave an entry under a name nobody knows.
    TKVRenamePlanWriter plan;
    if (!PlanFolder.isEmpty()) {
        // The record is written before anything moves, so a failure here leaves every item
        // untouched and Results and Where unchanged.
        if (const quint32 err = plan.Begin(PlanFolder, moves); err != 0) {
            Refuse(KVFormat(KVLoadStr(QStringLiteral("REN_NOPLAN"),
                                      QStringLiteral("Nothing was renamed: the plan of the run could not be "
                                                     "written in %s:\n%s")),
                            PlanFolder, ErrorMessageText(err, false).trimmed()));
            return false;
        }
    }
    const TKVRenameRun run = KVRenameAll(
        moves,
        [this](int) {
            // The index passed in is ignored; listeners only learn that one more item was handled.
            if (OnProgress) OnProgress(this);
        },
        plan.Steps());
    // The record is closed with the final locations so it matches what actually happened.
    plan.End(run.Where);
    Results = run.Results;
    Where = run.Where;
    return true;
}

QStringList KVRenamedPaths(const TKVRenameManager &Manager)
{
    // Before any run Where is empty and its size differs from Files, so the original paths are
    // returned.
    return Manager.Where.size() == Manager.Files().size() ? Manager.Where : Manager.Files();
}

} // namespace Korvabine
