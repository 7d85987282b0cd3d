#pragma once
// The registry of what the window's commands run: internal commands by id, menu items by object
// name. The window owns it; every group of commands fills it through IKVMainServices::Registry().
// Items nobody registered stay shown but disabled.

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>

class QAction;
class IKVMainServices;

class TKVCommandRegistry : public QObject
{
public:
    explicit TKVCommandRegistry(IKVMainServices &Main);

    // Available, when given, tells whether a handler can work for the active pane.
    void OnCommand(int Command, std::function<void()> Handler, std::function<bool()> Available = {});
    void OnItem(const char *Name, std::function<void()> Handler, std::function<bool()> Available = {});
    // A menu item and a shortcut command that do the same.
    void OnItemAndCommand(const char *Name, int Command, const std::function<void()> &Handler)
    {
        OnItem(Name, Handler);
        OnCommand(Command, Handler);
    }
    bool IsItemWired(const QString &Name) const { return FWiredItems.contains(Name); }
    bool IsItemAvailable(const QAction *Item) const;
    // Whether the item works for some panes only (it follows the active pane).
    bool FollowsActivePane(const QString &Name) const { return FItemAvailable.contains(Name); }
    bool HasCommand(int Command) const { return FCommandHandlers.contains(Command); }
    // A registered command whose rule, if any, lets it run for the active pane.
    bool IsCommandAvailable(int Command) const;
    // The handler of a registered command; empty when none is.
    std::function<void()> CommandHandler(int Command) const { return FCommandHandlers.value(Command); }
    // Every item no group registered is disabled, and items that work for some panes only follow
    // the active pane each time their menu opens. Runs once every group has registered.
    void DisableUnwiredItems();

    QHash<int, std::function<void()>> FCommandHandlers;
    QHash<int, std::function<bool()>> FCommandAvailable;
    QSet<QString> FWiredItems;
    QHash<QString, std::function<bool()>> FItemAvailable;

private:
    IKVMainServices &FMain;
};
