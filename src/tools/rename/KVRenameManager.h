#pragma once
// The multi-rename engine: the items given by full path, the ordered rules, every item's new name
// (the preview) and, after a run, every item's result. It draws nothing but the hourglass while it
// computes and the one notice that refuses a run with invalid names.

#include "tools/rename/KVRenameActions.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace Korvabine {

class TKVRenameManager : public QObject
{
public:
    TKVRenameManager() = default;
    ~TKVRenameManager() override;

    // The items, in the caller's order; setting them refills OldNames and, with rules, NewNames.
    const QStringList &Files() const { return FFiles; }
    void SetFiles(const QStringList &Value);

    QStringList OldNames;
    QStringList NewNames;
    QList<quint32> Results; // after a run: 0 moved (or already named so), else the item's error code
    QStringList Where;      // after a run: the full path each item has now
    std::function<void(TKVRenameManager *Sender)> OnProgress;
    // Where a run keeps its record until it ends (tools/rename/KVRenamePlan.h); empty: none.
    QString PlanFolder;

    // Takes the rule over.
    void AddAction(TKVRenameAction *Rule);
    void DeleteAction(int Index);
    void ExchangeAction(int I, int J);
    // Removes every rule and empties NewNames, without computing anything.
    void ClearActions();
    TKVRenameAction *GetActions(int Index) const { return FActions.at(size_t(Index)).get(); }
    int GetActionCount() const { return int(FActions.size()); }
    quint32 GetResults(int Index) const { return Results.value(Index); }

    void BuildNewNames();
    // The first new name that cannot be given, -1 when all can.
    int FirstInvalidName() const;
    // Renames the items. With an invalid new name, or a record of the run that cannot be written,
    // it shows the notice, moves nothing, leaves the results as they were and answers false;
    // otherwise it goes through every item and answers true.
    bool Run();
    // The message of the refusal (the first invalid name and what is wrong with it).
    QString InvalidNamesText() const;

    // Replaces the notice of a refused run (tests, callers with a box of their own).
    std::function<void(const QString &Text)> OnRefused;

private:
    void FilesChange();
    void Refuse(const QString &Text) const;

    QStringList FFiles;
    std::vector<std::unique_ptr<TKVRenameAction>> FActions;
};

// After a run: each item's full path, its new one for the items renamed and its old one for the rest.
QStringList KVRenamedPaths(const TKVRenameManager &Manager);

} // namespace Korvabine
