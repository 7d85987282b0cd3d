#pragma once
// Where site passwords are kept: the desktop keyring in the program, a fake in tests. The site
// file never holds them.

#include <QString>

enum class TKVPasswordResult {
    Ok,
    NotFound,    // the store answers but holds nothing under the key
    Unavailable, // no store, or it refused: nothing was read or written
};

class IKVPasswordStore
{
public:
    virtual ~IKVPasswordStore() = default;
    virtual TKVPasswordResult Read(const QString &Key, QString &Password) = 0;
    virtual TKVPasswordResult Write(const QString &Key, const QString &Password) = 0;
    virtual TKVPasswordResult Remove(const QString &Key) = 0;
};
