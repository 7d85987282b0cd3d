#pragma once
// Hidden message receiver: maps message numbers to handlers on the interface thread.
// Workers post messages to it; it is the stand-in for a hidden message window.

#include <QObject>
#include <QtGlobal>
#include <functional>
#include <map>

namespace Nqelcore {

constexpr quint32 WM_QUERYENDSESSION = 0x11;
constexpr quint32 WM_USER = 0x400;
constexpr quint32 WM_APP = 0x8000;

struct TMessage
{
    quint32 Msg = 0;
    quintptr WParam = 0;
    qintptr LParam = 0;
    qintptr Result = 0;
};

class TMessageTrap;
using TMessageEvent = std::function<void(TMessageTrap *Sender, TMessage &Message)>;

// The receiving object that messages are posted to; what a window handle is elsewhere.
using TMessageHandle = QObject *;

class TMessageTrap
{
public:
    TMessageTrap();
    virtual ~TMessageTrap();
    TMessageTrap(const TMessageTrap &) = delete;
    TMessageTrap &operator=(const TMessageTrap &) = delete;

    TMessageHandle Handle() const { return FHandle; }
    bool RegisterMessageEvent(quint32 Message, TMessageEvent Handler);
    void HiddenWndProc(TMessage &Message);

protected:
    virtual void Dispatch(TMessage &Message);

private:
    TMessageHandle FHandle = nullptr;
    std::map<quint32, TMessageEvent> FEvents;
};

// Posts a message to a trap from any thread; returns false when there is no receiver or its
// trap has been destroyed (the message is dropped).
bool PostMessage(TMessageHandle Handle, quint32 Msg, quintptr WParam = 0, qintptr LParam = 0);
// Delivers a message at once on the calling (interface) thread and returns its result;
// 0 when the trap no longer exists.
qintptr SendMessage(TMessageHandle Handle, quint32 Msg, quintptr WParam = 0, qintptr LParam = 0);

} // namespace Nqelcore
