#pragma once
// Site passwords in the desktop keyring (Secret Service) through QtKeychain. Never falls back to
// a plain file: without a keyring every call answers Unavailable. Interface thread only.

#include "remote/KVFTPSitePasswords.h"

class TKVKeychainPasswordStore : public IKVPasswordStore
{
public:
    explicit TKVKeychainPasswordStore(const QString &Service = QStringLiteral("korvabine-ftpsite"));

    TKVPasswordResult Read(const QString &Key, QString &Password) override;
    TKVPasswordResult Write(const QString &Key, const QString &Password) override;
    TKVPasswordResult Remove(const QString &Key) override;

private:
    QString FService;
    // Once the keyring has said it is not there, it is not asked again in this run.
    bool FUnavailable = false;
};
