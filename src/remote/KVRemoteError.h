#pragma once
// What remote operations raise, whatever the protocol: one message text, and whether the server
// refused only that one request (the connection goes on, and a transfer run goes on to its next
// item). The FTP and SFTP clients' own errors are kinds of it.

#include <QString>
#include <stdexcept>

class EKVRemoteError : public std::runtime_error
{
public:
    explicit EKVRemoteError(const QString &Message, bool Refused = false)
        : std::runtime_error(Message.toStdString()), FMessage(Message), FRefused(Refused)
    {}
    const QString &Message() const { return FMessage; }
    bool Refused() const { return FRefused; }

private:
    QString FMessage;
    bool FRefused;
};

// A transfer stopped because its progress hook asked it to; the partial target stays.
class EKVRemoteStopped : public EKVRemoteError
{
public:
    using EKVRemoteError::EKVRemoteError;
};

// A new name another entry already has: told alike whatever the protocol.
inline EKVRemoteError KVNameTakenError(const QString &Name)
{
    return EKVRemoteError(QStringLiteral("An entry named \"%1\" exists already.").arg(Name));
}
