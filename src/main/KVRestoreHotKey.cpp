/*
 * Keeps the restore key's grab in step with the window: FormShow takes it once, ApplySettings
 * swaps its character, and FormDestroy or the destructor lets it go.
 */
#include "main/KVRestoreHotKey.h"

TKVRestoreHotKey::TKVRestoreHotKey(std::unique_ptr<pruvoShell::IKVHotKeyGrab> Grab,
                                   std::function<void()> OnRestore)
    : FGrab(std::move(Grab))
{
    FGrab->OnActivated = std::move(OnRestore);
}

TKVRestoreHotKey::~TKVRestoreHotKey()
{
    FormDestroy();
}

std::unique_ptr<pruvoShell::IKVHotKeyGrab> TKVRestoreHotKey::NewGrab()
{
    return MakeGrab ? MakeGrab() : std::make_unique<pruvoShell::TKVGlobalHotKey>();
}

void TKVRestoreHotKey::FormShow(QChar Key)
{
    // The window shows again after each restore from the tray; the key it took stays.
    if (FHotKeyId || Key.isNull()) return;
    FHotKeyId = 1;
    FGrab->Register(Key);
}

void TKVRestoreHotKey::ApplySettings(QChar Key)
{
    // With no grab asked for at show nothing changes; with one, a null Key leaves the key released
    // but still counted as taken, so a later apply grabs again.
    if (!FHotKeyId) return;
    FGrab->Unregister();
    if (!Key.isNull()) FGrab->Register(Key);
}

void TKVRestoreHotKey::FormDestroy()
{
    if (!FHotKeyId) return;
    FHotKeyId = 0;
    FGrab->Unregister();
}
