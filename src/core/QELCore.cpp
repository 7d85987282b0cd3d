/*
 * Routes numbered messages to handlers registered on a trap. Each trap owns a receiver object
 * recorded in a shared live set. PostMessage queues an event to that receiver from any thread, and
 * SendMessage delivers one at once; both do so only while the handle is still in the set. The
 * receiver hands each message to HiddenWndProc, which looks up the handler by number.
 */
#include "core/QELCore.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMutex>
#include <QMutexLocker>
#include <unordered_set>

namespace Nqelcore {

namespace {

// Registered once during static initialisation, so its number never collides with Qt's own event
// types or any other registered type.
const QEvent::Type kMessageEventType = static_cast<QEvent::Type>(QEvent::registerEventType());

class TMessageEventObj : public QEvent
{
public:
    explicit TMessageEventObj(const TMessage &m) : QEvent(kMessageEventType), Message(m) {}
    TMessage Message;
};

class TTrapReceiver : public QObject
{
public:
    explicit TTrapReceiver(TMessageTrap *trap) : FTrap(trap) {}
    bool event(QEvent *e) override
    {
        // Other events keep QObject's handling; returning true marks a message event as handled.
        if (e->type() != kMessageEventType) return QObject::event(e);
        FTrap->HiddenWndProc(static_cast<TMessageEventObj *>(e)->Message);
        return true;
    }

private:
    TMessageTrap *FTrap;
};

// Receivers that exist: workers may outlive the window that owns a trap and post to its
// handle afterwards, so a post checks the handle here under the same lock that removal takes.
QMutex &LiveLock()
{
    static QMutex lock;
    return lock;
}

std::unordered_set<const QObject *> &LiveReceivers()
{
    static std::unordered_set<const QObject *> live;
    return live;
}

} // namespace

TMessageTrap::TMessageTrap() : FHandle(new TTrapReceiver(this))
{
    QMutexLocker lock(&LiveLock());
    LiveReceivers().insert(FHandle);
}

TMessageTrap::~TMessageTrap()
{
    if (FHandle) {
        {
            QMutexLocker lock(&LiveLock());
            LiveReceivers().erase(FHandle);
        }
        // Deleting the receiver also drops every message still queued for it.
        delete FHandle;
        FHandle = nullptr;
    }
}

bool TMessageTrap::RegisterMessageEvent(quint32 Message, TMessageEvent Handler)
{
    // An empty handler or a number already taken is refused, so the first registration for a
    // number stays.
    if (!Handler || FEvents.count(Message)) return false;
    FEvents.emplace(Message, std::move(Handler));
    return true;
}

void TMessageTrap::HiddenWndProc(TMessage &Message)
{
    // Answered with 1 without dispatch, so a handler registered for this number never runs.
    if (Message.Msg == WM_QUERYENDSESSION) {
        Message.Result = 1;
        return;
    }
    Dispatch(Message);
}

void TMessageTrap::Dispatch(TMessage &Message)
{
    auto it = FEvents.find(Message.Msg);
    if (it == FEvents.end()) return;
    // Set before the call so a handler that writes no result still reports handled; an
    // unregistered number leaves 0.
    Message.Result = 1;
    it->second(this, Message);
}

bool PostMessage(TMessageHandle Handle, quint32 Msg, quintptr WParam, qintptr LParam)
{
    if (!Handle) return false;
    // The lock stays held while posting, so a trap's destructor cannot remove and delete the
    // receiver between the check and the post.
    QMutexLocker lock(&LiveLock());
    if (!LiveReceivers().count(Handle)) return false;
    QCoreApplication::postEvent(Handle, new TMessageEventObj(TMessage{Msg, WParam, LParam, 0}));
    return true;
}

qintptr SendMessage(TMessageHandle Handle, quint32 Msg, quintptr WParam, qintptr LParam)
{
    if (!Handle) return 0;
    {
        QMutexLocker lock(&LiveLock());
        if (!LiveReceivers().count(Handle)) return 0;
    }
    TMessageEventObj ev(TMessage{Msg, WParam, LParam, 0});
    QCoreApplication::sendEvent(Handle, &ev);
    return ev.Message.Result;
}

} // namespace Nqelcore
