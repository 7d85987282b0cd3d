#pragma once
// What the user sees for a binding's name: the language's menu caption of a menu item, else the
// display name of an internal command; and the menu bar's accelerator letters, which Alt may not
// take from it. Both read the loaded language's form sections. Interface thread only.

#include <QString>

#include <functional>

// The caption of a menu item or internal command name: the language line "Menu." + name (first in
// any form section, the name without regard to case) cleaned of its accelerator prefix, with the
// work-folder items named as "Go to" and "Set" that folder; else DisplayNameOfKorvabineCommand.
QString GetCommandDisplayName(const QString &Name);
// Where the language has no caption for a name: the caption its menu item shows in the running
// window (empty for a name that is no menu item). The main window answers it while it runs.
inline std::function<QString(const QString &Name)> KVMenuItemCaption;

// The accelerator letters of the nine menu-bar buttons as the loaded language captions them
// ("ToolButton.tbFile" ...); empty when no language is loaded.
QString KVMenuBarAltLetters();
