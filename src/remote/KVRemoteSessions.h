#pragma once
// The sessions by the kind of server: the one place the protocol is chosen.

#include "remote/KVRemoteSession.h"

#include <QString>
#include <atomic>
#include <memory>

// A session of the kind the server type names ("sftp" in any case, else FTP). InUse: the flag an
// SFTP connection is marked with while it is lent (may be null).
std::unique_ptr<IKVRemoteSession> KVNewRemoteSession(const QString &ServerType, std::atomic<bool> *InUse);
