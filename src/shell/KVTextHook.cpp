/*
 * Holds one process-wide text lookup behind a mutex. LoadText copies it under the lock and calls
 * it after releasing the lock, so a lookup that itself reads or sets the hook cannot deadlock.
 */
#include "shell/KVTextHook.h"

#include <QMutex>

namespace pruvoShell {
namespace {
QMutex gLock;
TTextLookup &lookup()
{
    static TTextLookup f;
    return f;
}
} // namespace

void SetTextLookup(TTextLookup Lookup)
{
    QMutexLocker l(&gLock);
    lookup() = std::move(Lookup);
}

TTextLookup TextLookup()
{
    QMutexLocker l(&gLock);
    return lookup();
}

QString LoadText(const QString &Key, const QString &Default)
{
    TTextLookup f;
    {
        QMutexLocker l(&gLock);
        f = lookup();
    }
    return f ? f(Key, Default) : Default;
}
} // namespace pruvoShell
