#include "shell/KVGlobalHotKey.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace pruvoShell {

namespace {

constexpr quint32 KNumLockSym = 0xff7f;

struct TFree
{
    void operator()(void *P) const { std::free(P); }
};
template <class T> using TReply = std::unique_ptr<T, TFree>;

xcb_connection_t *Connection()
{
    auto *app = qGuiApp;
    if (!app || QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
    auto *x11 = app->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

// The keysym that a key types for Key: Latin-1 has its own, the rest the Unicode range.
quint32 KeySymOf(char32_t Key)
{
    if ((Key >= 0x20 && Key <= 0x7e) || (Key >= 0xa0 && Key <= 0xff)) return Key;
    return 0x01000000 | Key;
}

// The first key whose symbols hold one of Syms, tried in order; 0 when none does.
xcb_keycode_t KeyCodeOf(xcb_connection_t *C, std::initializer_list<quint32> Syms)
{
    const xcb_setup_t *setup = xcb_get_setup(C);
    const int count = setup->max_keycode - setup->min_keycode + 1;
    TReply<xcb_get_keyboard_mapping_reply_t> map(xcb_get_keyboard_mapping_reply(
        C, xcb_get_keyboard_mapping(C, setup->min_keycode, quint8(count)), nullptr));
    if (!map || map->keysyms_per_keycode == 0) return 0;
    const xcb_keysym_t *syms = xcb_get_keyboard_mapping_keysyms(map.get());
    const int per = map->keysyms_per_keycode;
    const int total = xcb_get_keyboard_mapping_keysyms_length(map.get());
    for (quint32 wanted : Syms)
        for (int k = 0; k < count && (k + 1) * per <= total; ++k)
            for (int i = 0; i < per; ++i)
                if (syms[k * per + i] == wanted) return xcb_keycode_t(setup->min_keycode + k);
    return 0;
}

// The modifier bit that Num Lock sets; Mod2 where the server does not say.
quint16 NumLockMask(xcb_connection_t *C)
{
    const xcb_keycode_t numLock = KeyCodeOf(C, {KNumLockSym});
    TReply<xcb_get_modifier_mapping_reply_t> mods(
        xcb_get_modifier_mapping_reply(C, xcb_get_modifier_mapping(C), nullptr));
    if (!numLock || !mods) return XCB_MOD_MASK_2;
    const xcb_keycode_t *codes = xcb_get_modifier_mapping_keycodes(mods.get());
    const int per = mods->keycodes_per_modifier;
    for (int m = 0; m < 8; ++m)
        for (int i = 0; i < per; ++i)
            if (codes[m * per + i] == numLock) return quint16(1 << m);
    return XCB_MOD_MASK_2;
}

} // namespace

TKVGlobalHotKey::~TKVGlobalHotKey()
{
    Unregister();
}

bool TKVGlobalHotKey::Available()
{
    return Connection() != nullptr;
}

bool TKVGlobalHotKey::Register(QChar Key)
{
    Unregister();
    xcb_connection_t *c = Connection();
    if (!c || Key.isNull() || Key.isSurrogate()) return false;
    const char32_t own = Key.unicode();
    const char32_t lower = QChar::toLower(own);
    const char32_t upper = QChar::toUpper(own);
    // A letter is the key that types it, whichever case the setting holds.
    FKeyCode = KeyCodeOf(c, {KeySymOf(lower), KeySymOf(own), KeySymOf(upper)});
    if (!FKeyCode) return false;
    const quint16 numLock = NumLockMask(c);
    FIgnored = quint16(XCB_MOD_MASK_LOCK | numLock);
    // The press counts with Caps Lock or Num Lock on as well: each state is a grab of its own.
    const quint16 extras[] = {0, XCB_MOD_MASK_LOCK, numLock, quint16(XCB_MOD_MASK_LOCK | numLock)};
    bool ok = true;
    for (auto roots = xcb_setup_roots_iterator(xcb_get_setup(c)); roots.rem; xcb_screen_next(&roots)) {
        for (quint16 extra : extras) {
            const quint16 mods = quint16(XCB_MOD_MASK_4 | extra);
            const xcb_void_cookie_t cookie = xcb_grab_key_checked(c, 1, roots.data->root, mods, FKeyCode,
                                                                  XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
            // Another program holding the combination is refused here (BadAccess).
            TReply<xcb_generic_error_t> error(xcb_request_check(c, cookie));
            if (error) {
                ok = false;
                break;
            }
            FGrabs.push_back({roots.data->root, mods});
        }
        if (!ok) break;
    }
    if (!ok || FGrabs.empty()) {
        Unregister();
        return false;
    }
    QCoreApplication::instance()->installNativeEventFilter(this);
    FFiltering = true;
    return true;
}

void TKVGlobalHotKey::Unregister()
{
    if (FFiltering) {
        if (auto *app = QCoreApplication::instance()) app->removeNativeEventFilter(this);
        FFiltering = false;
    }
    if (!FGrabs.empty()) {
        if (xcb_connection_t *c = Connection()) {
            for (const TGrab &grab : FGrabs)
                xcb_ungrab_key(c, FKeyCode, grab.Root, grab.Modifiers);
            // A round trip: the keys are free for other programs once this returns.
            TReply<xcb_get_input_focus_reply_t>(
                xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
        }
        FGrabs.clear();
    }
    FKeyCode = 0;
}

bool TKVGlobalHotKey::nativeEventFilter(const QByteArray &EventType, void *Message, qintptr *)
{
    if (EventType != "xcb_generic_event_t" || FGrabs.empty()) return false;
    auto *event = static_cast<xcb_generic_event_t *>(Message);
    if ((event->response_type & 0x7f) != XCB_KEY_PRESS) return false;
    auto *press = reinterpret_cast<xcb_key_press_event_t *>(event);
    if (press->detail != FKeyCode) return false;
    // Only the eight core modifiers decide; the keyboard group sits in higher bits.
    if ((press->state & 0xff & ~FIgnored) != XCB_MOD_MASK_4) return false;
    bool ours = false;
    for (const TGrab &grab : FGrabs)
        ours = ours || grab.Root == press->event;
    if (!ours) return false;
    if (OnActivated) OnActivated();
    return true;
}

} // namespace pruvoShell
