#pragma once
// A key combination of the whole desktop: the Super key together with the key that types one
// character. On X11 it is a passive grab on the root window; other platforms (Wayland, offscreen)
// offer none, and registering there reports that and does nothing.

#include <QAbstractNativeEventFilter>
#include <QChar>

#include <functional>
#include <vector>

namespace pruvoShell {

class IKVHotKeyGrab
{
public:
    virtual ~IKVHotKeyGrab() = default;
    // Takes Super + the key of Key, replacing what this grab held; false when the platform has no
    // such keys, no key types Key, or another program holds the combination.
    virtual bool Register(QChar Key) = 0;
    virtual void Unregister() = 0;

    // Called on the interface thread each time the combination is pressed.
    std::function<void()> OnActivated;
};

class TKVGlobalHotKey final : public IKVHotKeyGrab, private QAbstractNativeEventFilter
{
public:
    TKVGlobalHotKey() = default;
    ~TKVGlobalHotKey() override;
    TKVGlobalHotKey(const TKVGlobalHotKey &) = delete;
    TKVGlobalHotKey &operator=(const TKVGlobalHotKey &) = delete;

    // True when the running platform can grab keys for the whole desktop.
    static bool Available();
    bool Register(QChar Key) override;
    void Unregister() override;
    bool IsRegistered() const { return !FGrabs.empty(); }

private:
    bool nativeEventFilter(const QByteArray &EventType, void *Message, qintptr *Result) override;

    struct TGrab
    {
        quint32 Root;
        quint16 Modifiers;
    };
    std::vector<TGrab> FGrabs;
    quint8 FKeyCode = 0;
    quint16 FIgnored = 0; // lock modifiers a press may carry
    bool FFiltering = false;
};

} // namespace pruvoShell
