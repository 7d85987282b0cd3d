#pragma once
// One running copy per user: a lock file in the user's private runtime folder decides (the
// system takes it atomically and frees it when the holder dies), and a local socket beside it
// lets a later start ask the running copy to come to the front.

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QLocalServer;
class QLockFile;

namespace Korvabine {

// The files the single instance keeps in its folder: the lock, and the socket. The socket's name
// is short: the server binds it in a temporary folder named after its whole path first, and a
// socket's path holds at most 107 bytes.
inline constexpr const char *KVInstanceLockName = "korvabine.lock";
inline constexpr const char *KVInstanceSocketName = "raise";

class TKVSingleInstance : public QObject
{
    Q_OBJECT
public:
    // Folder: a private folder of the user (the program's scratch folder).
    explicit TKVSingleInstance(const QString &Folder);
    ~TKVSingleInstance() override;

    // True when this copy now holds the lock (or held it already); false when another copy does
    // or the folder cannot hold a lock.
    bool Acquire();
    void Release();
    bool IsHeld() const;

    // Asks the copy that holds the lock to come to the front; false when none answers.
    static bool AskToRaise(const QString &Folder);

    // Called on the interface thread when a later start asked for the window.
    std::function<void()> OnRaise;

private:
    QString FFolder;
    std::unique_ptr<QLockFile> FLock;
    std::unique_ptr<QLocalServer> FServer;
};

} // namespace Korvabine
