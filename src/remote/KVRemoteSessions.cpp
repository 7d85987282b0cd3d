/*
 * Picks the session class for a server type: "sftp" in any case gives SFTP, and any other text,
 * empty included, gives FTP.
 */
#include "remote/KVRemoteSessions.h"

#include "remote/KVFTPSession.h"
#include "remote/KVSFTPSession.h"

std::unique_ptr<IKVRemoteSession> KVNewRemoteSession(const QString &ServerType, std::atomic<bool> *InUse)
{
    if (ServerType.compare(QLatin1String("sftp"), Qt::CaseInsensitive) == 0)
        return std::make_unique<TKVSFTPSession>(InUse);
    return std::make_unique<TKVFTPSession>(InUse);
}
