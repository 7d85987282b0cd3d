#pragma once
// The remote session contract over SFTP (TSimpleSFTP). A lent session drives the very same
// connection from the run's thread: the connection's in-use flag is raised while it lives, its wait
// hook is the run's, and both go back when it goes.

#include "remote/KVRemoteSession.h"

#include <atomic>
#include <memory>

class TKVSFTPSession : public IKVRemoteSession
{
public:
    // A client of its own; InUse (may be null) marks it while it is lent.
    explicit TKVSFTPSession(std::atomic<bool> *InUse);
    // A client that stays its owner's (it must outlive the session).
    TKVSFTPSession(Simplesftp::TSimpleSFTP &Client, std::atomic<bool> *InUse);
    ~TKVSFTPSession() override;
    TKVSFTPSession(const TKVSFTPSession &) = delete;
    TKVSFTPSession &operator=(const TKVSFTPSession &) = delete;

    Simplesftp::TSimpleSFTP &Client() const { return *FClient; }

    void Connect(const TKVRemoteLogin &Login) override;
    void Disconnect() override;
    bool Connected() const override;
    void EnsureConnected(const QString &Folder) override;
    void KeepAlive() override {}
    void CloseIfBroken() override;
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

    bool ResumeSupported() const override { return true; }
    void Put(const QString &Local, const QString &Remote, bool Resume,
             const TKVTransferHooks &Hooks) override;
    bool Get(const QString &Remote, const QString &Local, bool Overwrite, bool Resume,
             const TKVTransferHooks &Hooks) override;

private:
    class TLent;

    std::unique_ptr<Simplesftp::TSimpleSFTP> FOwned;
    Simplesftp::TSimpleSFTP *FClient;
    std::atomic<bool> *FInUse;
    TKVRemoteLog FLog;
    TKVRemoteLogin FLogin; // the last Connect's, to open the connection again
};
