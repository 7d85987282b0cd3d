#pragma once
// The remote site record, the owning site list and its file "ftpsite.ini" (UTF-16 LE with a BOM,
// eight lines per site). Passwords live in a password store, never in the file; a password that an
// older file still holds enciphered in its "pass=" line is read once and moved to the store.
// Two sections of one name in the file are two sites (the site manager refuses a second name only
// when a site is added); each keeps a password of its own.

#include "remote/KVFTPSitePasswords.h"

#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class TKVFTPSiteInfo
{
public:
    QString Name;
    QString Host;
    int Port = 21;
    QString UserName;
    QString Password; // plain text, in memory only
    QString RemoteDir;
    bool Passive = true;
    QString ServerType; // "FTP" or "SFTP"; anything but "sftp" (any case) is FTP
    // A site read from the file takes its password from the store only when it is first used
    // (TKVFTPManager::FetchPassword): StoreKey is the key it was filed under then.
    bool PasswordUnread = false;
    QString StoreKey;
};

namespace KVFTPSite {
// What a site field may hold: no line break, and a name no "]" either, or the file would change
// meaning when read back. Empty when the text is fine, else the language key of the complaint.
QString CheckName(const QString &Name);
QString CheckValue(const QString &Value);
// The key a site's password is stored under: "name|user@host:port" with "\", "|", "@", ":" and
// "#" inside each part put behind a "\", so that parts cannot run into each other; the n-th
// (Occurrence n, from 1) of sites alike in all four parts gets "#n" behind it.
QString PasswordKey(const TKVFTPSiteInfo &Site, int Occurrence = 0);
// The key of older versions, read once when a site has none under its own key.
QString LegacyPasswordKey(const TKVFTPSiteInfo &Site);

// The key older site files were enciphered with, used only to read their "pass=" values.
inline const QString DefaultKey = QStringLiteral("QnRhLbz0Pw7sK");
// RC4 over 16-bit units (only their low bytes change); a key length of 0 takes DefaultKey.
// Applied twice with one key it gives the text back. Returns Length.
int Crypt(char16_t *Text, int Length, const char16_t *Key, int KeyLength);
// Every unit as "%02X", joined.
QString WStrToHexStr(const QString &Units);
// Two digits per unit (a pair that is no hex number gives 0); at most MaxUnits units.
QString HexStrToWStr(const QString &Hex, int MaxUnits = 256);
} // namespace KVFTPSite

class TKVFTPManager
{
public:
    TKVFTPManager() = default;
    ~TKVFTPManager() = default;
    TKVFTPManager(const TKVFTPManager &) = delete;
    TKVFTPManager &operator=(const TKVFTPManager &) = delete;

    // Not owned; null keeps no password anywhere (each is then asked at connect).
    IKVPasswordStore *PasswordStore = nullptr;
    // Deciphers old "pass=" values; the caller may set it from the settings.
    QString SiteKey = KVFTPSite::DefaultKey;

    void Add(std::unique_ptr<TKVFTPSiteInfo> Site);
    void Add(TKVFTPSiteInfo *Site) { Add(std::unique_ptr<TKVFTPSiteInfo>(Site)); }
    void Delete(int Index);
    void Clear() { FSites.clear(); }
    int GetCount() const { return int(FSites.size()); }
    TKVFTPSiteInfo *GetSites(int Index) const { return FSites.at(size_t(Index)).get(); }
    // First site whose name matches without regard to case, else -1.
    int IndexOfName(const QString &Name) const;
    // The key site Index's password is stored under; no other site of the list has it.
    QString PasswordKey(int Index) const;
    // The keys of every site in list order, in one pass.
    QStringList PasswordKeys() const;
    // Reads site Index's password from the store when it was not read yet. Unavailable when the
    // store could not answer (the site then stays unread); Ok otherwise, found or not.
    TKVPasswordResult FetchPassword(int Index);

    // Writes the whole list through a temporary file of mode 0600, then puts the passwords into
    // the store (and takes out those of sites that went). False with Error when the file failed.
    bool SaveToFile(const QString &FileName, QString *Error = nullptr);
    // A missing file leaves the list as it is. Passwords stay in the store until a site is used;
    // old enciphered ones move to the store, and the file is written again without them once the
    // store took them all.
    bool LoadFromFile(const QString &FileName, QString *Error = nullptr);
    // Fills a site from the lines of one section (the "[name]" line first); empty lines are skipped.
    void GetSiteInfoFromList(const QStringList &Lines, TKVFTPSiteInfo &Site) const;

    // True after a load or save that could not keep some password in a store: those passwords
    // hold for this run only, and the user should be told.
    bool PasswordsNotStored() const { return FPasswordsNotStored; }

private:
    void ReadPasswords(const std::vector<bool> &FromFile);
    bool StorePasswords();

    std::vector<std::unique_ptr<TKVFTPSiteInfo>> FSites;
    // What the store holds of ours, by key: written only when it changes, removed when unused.
    QMap<QString, QString> FStored;
    // Keys of sites read from the file whose passwords were not read: the store may hold one
    // there, which goes when its site does.
    QSet<QString> FUnread;
    bool FPasswordsNotStored = false;
};

// Empties Destination, then appends a copy of every site of Source in order; Source's count.
int AssignFTPSites(TKVFTPManager &Destination, const TKVFTPManager &Source);
