#pragma once
// The remote session contract over FTP (TKVFTPClient). A lent session is a connection of its own
// with the same login, opened on the run's thread when it is first needed.

#include "remote/KVRemoteSession.h"

#include <atomic>
#include <memory>

namespace Korvabine {
class TKVFTPClient;
}

class TKVFTPSession : public IKVRemoteSession
{
public:
    // A client of its own; InUse (may be null) is its owner's flag of a run holding it.
    explicit TKVFTPSession(std::atomic<bool> *InUse = nullptr);
    // A client that stays its owner's (it must outlive the session).
    explicit TKVFTPSession(Korvabine::TKVFTPClient &Client);
    ~TKVFTPSession() override;
    TKVFTPSession(const TKVFTPSession &) = delete;
    TKVFTPSession &operator=(const TKVFTPSession &) = delete;

    Korvabine::TKVFTPClient &Client() const { return *FClient; }

    void Connect(const TKVRemoteLogin &Login) override;
    void Disconnect() override;
    bool Connected() const override;
    void EnsureConnected(const QString &Folder) override;
    void KeepAlive() override;
    void CloseIfBroken() override {}
    void SetWaitHook(std::function<bool()> Hook) override;
    void SetLog(TKVRemoteLog Log) override;
    std::unique_ptr<IKVRemoteSession> Lend() override;
    bool InUse() const override { return FInUse && FInUse->load(); }
    void SendCommand(const QString &Text) override;

    QString CurrentDir() override;
    void ChangeDir(const QString &Path) override;
    TKVFolderChange GoTo(const QString &From, const QString &To) override;

    TKVRemoteListing List(const QString &Folder) override;
    void MakeDir(const QString &Path) override;
    void RemoveDir(const QString &Path) override;
    void RemoveFile(const QString &Path) override;
    void Rename(const QString &OldPath, const QString &NewName) override;
    qint64 Size(const QString &Path) override;
    bool Exists(const QString &Path) override;
    bool IsFolder(const QString &Path) override;
    TKVFileTime ModifiedTime(const QString &Path) override;
    bool SetPermissions(const QString &Path, int Mode) override;

    bool ResumeSupported() const override;
    void Put(const QString &Local, const QString &Remote, bool Resume,
             const TKVTransferHooks &Hooks) override;
    bool Get(const QString &Remote, const QString &Local, bool Overwrite, bool Resume,
             const TKVTransferHooks &Hooks) override;

private:
    std::unique_ptr<Korvabine::TKVFTPClient> FOwned;
    Korvabine::TKVFTPClient *FClient;
    std::atomic<bool> *FInUse = nullptr;
};
