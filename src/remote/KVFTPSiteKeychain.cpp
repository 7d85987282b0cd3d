/*
 * Gives the password store over QtKeychain: each Read, Write or Remove runs its job to the end in
 * a nested event loop, so every call returns a result at once. Job errors are mapped to the three
 * results. Once the keyring reports no backend, FUnavailable is set and later calls return
 * Unavailable without asking again.
 */
#include "remote/KVFTPSiteKeychain.h"

#include <QEventLoop>
#include <qt6keychain/keychain.h>

namespace {

// QtKeychain only answers asynchronously. The wait takes no user input, so no command of the
// window can run while a job is out.
void RunKeychainJob(QKeychain::Job &Job)
{
    QEventLoop loop;
    QObject::connect(&Job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    // The job lives on the caller's stack, so it must not delete itself when it finishes.
    Job.setAutoDelete(false);
    Job.setInsecureFallback(false);
    Job.start();
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

// Only a missing or unimplemented backend sets Unavailable for the rest of the run; any other
// error fails this call alone, and the next call asks the keyring again.
TKVPasswordResult KeychainResult(QKeychain::Error Error, bool &Unavailable)
{
    switch (Error) {
    case QKeychain::NoError:
        return TKVPasswordResult::Ok;
    case QKeychain::EntryNotFound:
        return TKVPasswordResult::NotFound;
    case QKeychain::NoBackendAvailable:
    case QKeychain::NotImplemented:
        Unavailable = true;
        return TKVPasswordResult::Unavailable;
    default:
        return TKVPasswordResult::Unavailable;
    }
}

} // namespace

TKVKeychainPasswordStore::TKVKeychainPasswordStore(const QString &Service) : FService(Service) {}

TKVPasswordResult TKVKeychainPasswordStore::Read(const QString &Key, QString &Password)
{
    if (FUnavailable) return TKVPasswordResult::Unavailable;
    QKeychain::ReadPasswordJob job(FService);
    job.setKey(Key);
    RunKeychainJob(job);
    const TKVPasswordResult result = KeychainResult(job.error(), FUnavailable);
    if (result == TKVPasswordResult::Ok) Password = job.textData();
    return result;
}

TKVPasswordResult TKVKeychainPasswordStore::Write(const QString &Key, const QString &Password)
{
    if (FUnavailable) return TKVPasswordResult::Unavailable;
    QKeychain::WritePasswordJob job(FService);
    job.setKey(Key);
    job.setTextData(Password);
    RunKeychainJob(job);
    return KeychainResult(job.error(), FUnavailable);
}

TKVPasswordResult TKVKeychainPasswordStore::Remove(const QString &Key)
{
    if (FUnavailable) return TKVPasswordResult::Unavailable;
    QKeychain::DeletePasswordJob job(FService);
    job.setKey(Key);
    RunKeychainJob(job);
    const TKVPasswordResult result = KeychainResult(job.error(), FUnavailable);
    // An entry that is not there counts as removed, so a site that never stored a password goes
    // without complaint.
    return result == TKVPasswordResult::NotFound ? TKVPasswordResult::Ok : result;
}
