/*
 * Puts a worker's question to the user and hands the answer back. TKVInterfaceAsker picks the
 * handler for the request's kind under a lock and runs it on the application's thread, waiting for
 * it from any other thread. TKVScriptedAsker answers from a queue filled beforehand and records
 * each request it gets, all under one mutex.
 */
#include "core/KVAsker.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

namespace Korvabine {

void TKVInterfaceAsker::SetHandler(TKVAskKind Kind, TKVAskHandler Handler)
{
    std::lock_guard<std::mutex> guard(FLock);
    FHandlers[Kind] = std::move(Handler);
}

TKVAskAnswer TKVInterfaceAsker::Ask(const TKVAskRequest &Request)
{
    // The handler is copied out under the lock and called after the lock is released, so a dialog
    // that stays open does not block SetHandler on other threads.
    TKVAskHandler handler;
    {
        std::lock_guard<std::mutex> guard(FLock);
        auto it = FHandlers.find(Request.Kind);
        if (it != FHandlers.end()) handler = it->second;
    }
    TKVAskAnswer answer;
    // Default answer: code 2 with empty text.
    if (!handler) return answer;
    QCoreApplication *app = QCoreApplication::instance();
    // A blocking queued call from the application's own thread would wait on itself, so that case
    // and the case without an application call the handler directly.
    if (!app || QThread::currentThread() == app->thread()) {
        answer = handler(Request);
        return answer;
    }
    // The application object lives on the interface thread; a blocking queued call runs the
    // handler there while this worker waits.
    QMetaObject::invokeMethod(
        app, [&] { answer = handler(Request); }, Qt::BlockingQueuedConnection);
    // The lambda wrote answer on the interface thread before the blocking call returned.
    return answer;
}

void TKVScriptedAsker::Push(TKVAskAnswer Answer)
{
    std::lock_guard<std::mutex> guard(FLock);
    FScript.push_back(std::move(Answer));
}

void TKVScriptedAsker::Push(int Code, const QString &Text, bool ApplyToAll)
{
    Push(TKVAskAnswer{Code, Text, ApplyToAll});
}

void TKVScriptedAsker::SetFallback(TKVAskAnswer Answer)
{
    std::lock_guard<std::mutex> guard(FLock);
    FFallback = std::move(Answer);
}

TKVAskAnswer TKVScriptedAsker::Ask(const TKVAskRequest &Request)
{
    std::lock_guard<std::mutex> guard(FLock);
    FRequests.push_back(Request);
    // The request is recorded even when the script is empty.
    if (FScript.empty()) return FFallback;
    TKVAskAnswer answer = FScript.front();
    FScript.pop_front();
    return answer;
}

std::vector<TKVAskRequest> TKVScriptedAsker::Requests() const
{
    std::lock_guard<std::mutex> guard(FLock);
    return FRequests;
}

int TKVScriptedAsker::Count() const
{
    std::lock_guard<std::mutex> guard(FLock);
    return int(FRequests.size());
}

} // namespace Korvabine
