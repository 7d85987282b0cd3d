/*
 * Keeps the handlers each group of commands registers: menu items are looked up by name on the
 * main window and connected at once, internal commands are stored by id for the caller to fetch.
 * DisableUnwiredItems has to run after all registering, since it disables every item not wired by
 * then and hooks each menu to refresh the items that have a rule. The rule is checked again when
 * an item is triggered, so a stale enabled state never runs a handler the rule refuses.
 */
#include "main/KVCommandRegistry.h"

#include "main/KVMainMenuMap.h"
#include "main/KVMainServicesIntf.h"

#include <QAction>
#include <QMenu>

using namespace Korvabine;

TKVCommandRegistry::TKVCommandRegistry(IKVMainServices &Main) : FMain(Main) {}

void TKVCommandRegistry::OnItem(const char *Name, std::function<void()> Handler,
                                std::function<bool()> Available)
{
    QAction *a = FMain.Item(Name);
    // A name the window has no item for is skipped and not counted as wired.
    if (!a) return;
    // The lambda copies Available before the move into FItemAvailable below, so both keep the
    // rule. Registering a name twice connects both handlers, and both run.
    connect(a, &QAction::triggered, this, [handler = std::move(Handler), Available] {
        if (!Available || Available()) handler();
    });
    FWiredItems.insert(QLatin1String(Name));
    if (Available) FItemAvailable.insert(QLatin1String(Name), std::move(Available));
}

bool TKVCommandRegistry::IsItemAvailable(const QAction *Item) const
{
    if (!Item || !FWiredItems.contains(Item->objectName())) return false;
    const auto available = FItemAvailable.constFind(Item->objectName());
    return available == FItemAvailable.constEnd() || (*available)();
}

void TKVCommandRegistry::OnCommand(int Command, std::function<void()> Handler,
                                   std::function<bool()> Available)
{
    // A later handler replaces an earlier one; without a rule any older rule is removed so it
    // cannot linger.
    FCommandHandlers.insert(Command, std::move(Handler));
    if (Available)
        FCommandAvailable.insert(Command, std::move(Available));
    else
        FCommandAvailable.remove(Command);
}

bool TKVCommandRegistry::IsCommandAvailable(int Command) const
{
    if (!FCommandHandlers.contains(Command)) return false;
    const auto available = FCommandAvailable.constFind(Command);
    return available == FCommandAvailable.constEnd() || (*available)();
}

void TKVCommandRegistry::DisableUnwiredItems()
{
    // Every other item waits for the group of commands it belongs to: shown, but disabled.
    for (const TKVMenuItemDef &def : KVMainMenuItems()) {
        const QString name = QLatin1String(def.Name);
        QAction *a = FMain.Item(def.Name);
        // Separators and submenu items are never disabled.
        if (!a || a->isSeparator() || a->menu() || FWiredItems.contains(name)) continue;
        a->setEnabled(false);
    }
    // Items that work for some panes only follow the active pane each time their menu opens.
    for (QMenu *menu : FMain.Menus())
        connect(menu, &QMenu::aboutToShow, this, [this, menu] {
            QList<QAction *> items = menu->actions();
            // Indexed because submenu actions are appended as the loop runs, which walks nested
            // menus too; items without a rule keep their state.
            for (qsizetype i = 0; i < items.size(); ++i) {
                if (items[i]->menu()) items.append(items[i]->menu()->actions());
                if (FItemAvailable.contains(items[i]->objectName()))
                    items[i]->setEnabled(IsItemAvailable(items[i]));
            }
        });
}
