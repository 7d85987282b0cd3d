#pragma once
// Keepers of the program's global overrides for TKVRestoreGuard: each sets the override for the
// rest of the scope and restores what was there before.

#include "support/KVTestGuard.h"

#include "core/KVLangManager.h"
#include "shell/KVDriveList.h"
#include "shell/KVShellContextMenu.h"
#include "shell/KVTextHook.h"

// The system tables the drive functions read (mount table, /sys, /dev/disk).
inline void KVKeepSystemPaths(TKVRestoreGuard &Guard, const pruvoShell::TKVSystemPaths &Paths)
{
    Guard.Keep(&pruvoShell::SystemPaths, &pruvoShell::SetSystemPaths);
    pruvoShell::SetSystemPaths(Paths);
}

// The hooks the shell menu calls into the layers above it.
inline void KVKeepShellMenuHooks(TKVRestoreGuard &Guard, const TKVShellMenuHooks &Hooks)
{
    Guard.Keep(&ShellMenuHooks, &SetShellMenuHooks);
    SetShellMenuHooks(Hooks);
}

// The text lookup of the lower layers.
inline void KVKeepTextLookup(TKVRestoreGuard &Guard, pruvoShell::TTextLookup Lookup)
{
    Guard.Keep(&pruvoShell::TextLookup, &pruvoShell::SetTextLookup);
    pruvoShell::SetTextLookup(std::move(Lookup));
}

// The program's language manager, and with it every text lookup.
inline void KVKeepGlobalLang(TKVRestoreGuard &Guard, TKVLangManager *Lang)
{
    Guard.Keep([] { return static_cast<TKVLangManager *>(Korvabine::KZLang); },
               [](TKVLangManager *Old) { Korvabine::KZLang = Old; });
    Korvabine::KZLang = Lang;
}
