#pragma once
// The sessions by the kind of server: the one place the protocol is chosen.

#include "remote/KVRemoteSession.h"

#include <QString>
#include <atomic>
#include <memory>

// A session of the kind the server type names ("sftp" in any case, else FTP). InUse: the flag a
// connection is marked with while a run holds it (may be null); an SFTP one raises it when lent.
std::unique_ptr<IKVRemoteSession> KVNewRemoteSession(const QString &ServerType, std::atomic<bool> *InUse);
