/*
 * A password store for tests that keeps its items in a map, counts calls, and answers Unavailable
 * to every call while Available is false.
 */
#pragma once
// A password store kept in memory that counts its calls and can play a keyring that is away.

#include "remote/KVFTPSitePasswords.h"

#include <QMap>
#include <QString>

class TKVTestPasswordStore : public IKVPasswordStore
{
public:
    bool Available = true;
    QMap<QString, QString> Items;
    // Counts every Read, also those that found the store unavailable.
    int Reads = 0;
    // Counts only writes that were stored; a refused write and every Remove leave it unchanged.
    int Writes = 0;

    TKVPasswordResult Read(const QString &Key, QString &Password) override
    {
        ++Reads;
        if (!Available) return TKVPasswordResult::Unavailable;
        if (!Items.contains(Key)) return TKVPasswordResult::NotFound;
        Password = Items.value(Key);
        return TKVPasswordResult::Ok;
    }
    TKVPasswordResult Write(const QString &Key, const QString &Password) override
    {
        if (!Available) return TKVPasswordResult::Unavailable;
        ++Writes;
        Items.insert(Key, Password);
        return TKVPasswordResult::Ok;
    }
    TKVPasswordResult Remove(const QString &Key) override
    {
        if (!Available) return TKVPasswordResult::Unavailable;
        Items.remove(Key);
        return TKVPasswordResult::Ok;
    }
};
