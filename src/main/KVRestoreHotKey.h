#pragma once
// The desktop-wide key that brings the main window back: Super with the one character of the
// setting. It is taken when the window shows with a character set, taken again with the current
// character when the preferences are applied (only when it was taken at show: a key first set in
// the preferences waits for the next start), and let go at the end.

#include "shell/KVGlobalHotKey.h"

#include <QChar>

#include <functional>
#include <memory>

class TKVRestoreHotKey
{
public:
    // Grab: the desktop's key grab (tests hand in their own); OnRestore runs on each press.
    TKVRestoreHotKey(std::unique_ptr<pruvoShell::IKVHotKeyGrab> Grab, std::function<void()> OnRestore);
    ~TKVRestoreHotKey();
    TKVRestoreHotKey(const TKVRestoreHotKey &) = delete;
    TKVRestoreHotKey &operator=(const TKVRestoreHotKey &) = delete;

    void FormShow(QChar Key);
    void ApplySettings(QChar Key);
    void FormDestroy();

    // Where the window takes its grab from; null makes the real one.
    static inline std::function<std::unique_ptr<pruvoShell::IKVHotKeyGrab>()> MakeGrab;
    static std::unique_ptr<pruvoShell::IKVHotKeyGrab> NewGrab();

private:
    std::unique_ptr<pruvoShell::IKVHotKeyGrab> FGrab;
    // Set once a key was asked for at show, whether or not the desktop granted it.
    int FHotKeyId = 0;
};
