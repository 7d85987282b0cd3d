#include "remote/KVFTPSite.h"

#include "remote/KVFTPSitePasswords.h"
#include "settings/KVSettingsFile.h"
#include "shell/KVTextUtils.h"

#include <QFile>
#include <QHash>
#include <QSet>
#include <QStringDecoder>
#include <QStringEncoder>
#include <algorithm>
#include <utility>

namespace KVFTPSite {

QString CheckName(const QString &Name)
{
    if (Name.contains(u']')) return QStringLiteral("FTPSITE_BADNAME");
    return CheckValue(Name);
}

QString CheckValue(const QString &Value)
{
    if (Value.contains(u'\r') || Value.contains(u'\n')) return QStringLiteral("FTPSITE_LINEBREAK");
    return QString();
}

QString PasswordKey(const TKVFTPSiteInfo &Site, int Occurrence)
{
    const auto part = [](QString Text) {
        for (const QChar c : {u'\\', u'|', u'@', u':', u'#'})
            Text.replace(c, QString(u'\\') + c);
        return Text;
    };
    // Without any of those characters the key is the one older versions wrote, which stays readable.
    QString key = part(Site.Name) + u'|' + part(Site.UserName) + u'@' + part(Site.Host) + u':' +
                  QString::number(Site.Port);
    if (Occurrence > 0) key += u'#' + QString::number(Occurrence);
    return key;
}

QString LegacyPasswordKey(const TKVFTPSiteInfo &Site)
{
    return Site.Name + u'|' + Site.UserName + u'@' + Site.Host + u':' + QString::number(Site.Port);
}

int Crypt(char16_t *Text, int Length, const char16_t *Key, int KeyLength)
{
    if (KeyLength <= 0) {
        Key = reinterpret_cast<const char16_t *>(DefaultKey.utf16());
        KeyLength = int(DefaultKey.size());
    }
    quint8 s[256];
    for (int i = 0; i < 256; ++i)
        s[i] = quint8(i);
    int j = 0;
    for (int i = 0; i < 256; ++i) {
        j = (j + s[i] + quint8(Key[i % KeyLength])) & 0xFF;
        std::swap(s[i], s[j]);
    }
    int i = 0;
    j = 0;
    for (int n = 0; n < Length; ++n) {
        i = (i + 1) & 0xFF;
        j = (j + s[i]) & 0xFF;
        std::swap(s[i], s[j]);
        Text[n] = char16_t(Text[n] ^ s[(s[i] + s[j]) & 0xFF]);
    }
    return Length;
}

QString WStrToHexStr(const QString &Units)
{
    QString hex;
    for (QChar c : Units)
        hex += QStringLiteral("%1").arg(c.unicode(), 2, 16, QLatin1Char('0')).toUpper();
    return hex;
}

QString HexStrToWStr(const QString &Hex, int MaxUnits)
{
    QString units;
    for (qsizetype k = 0; k < Hex.size() && units.size() < MaxUnits; k += 2) {
        bool ok = false;
        const uint value = Hex.mid(k, 2).toUInt(&ok, 16);
        units += QChar(char16_t(ok ? value : 0));
    }
    return units;
}

} // namespace KVFTPSite

namespace {

// A line break would start a new key or section: the writer's last guard, after the dialogs
// refused such values where they were typed.
QString SiteLine(QString Text)
{
    Text.replace(u'\r', u' ');
    Text.replace(u'\n', u' ');
    return Text;
}

// The value of the first line whose key (before its first "=") matches without regard to case.
bool SiteValue(const QStringList &Lines, QLatin1String Key, QString &Value)
{
    for (qsizetype i = 1; i < Lines.size(); ++i) {
        const QString &line = Lines.at(i);
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0) continue;
        if (QStringView(line).left(eq).compare(Key, Qt::CaseInsensitive) == 0) {
            Value = line.mid(eq + 1);
            return true;
        }
    }
    return false;
}

bool IsSiteNumber(const QString &Text)
{
    bool ok = false;
    Text.trimmed().toInt(&ok);
    return ok;
}

} // namespace

void TKVFTPManager::Add(std::unique_ptr<TKVFTPSiteInfo> Site)
{
    if (Site) FSites.push_back(std::move(Site));
}

void TKVFTPManager::Delete(int Index)
{
    if (Index < 0 || Index >= GetCount()) return;
    FSites.erase(FSites.begin() + Index);
}

QString TKVFTPManager::PasswordKey(int Index) const
{
    const TKVFTPSiteInfo &site = *FSites.at(size_t(Index));
    const QString key = KVFTPSite::PasswordKey(site);
    int occurrence = 0;
    for (int i = 0; i < Index; ++i)
        if (KVFTPSite::PasswordKey(*FSites[size_t(i)]) == key) ++occurrence;
    return KVFTPSite::PasswordKey(site, occurrence);
}

QStringList TKVFTPManager::PasswordKeys() const
{
    // One pass with a count per key: a long list must not rebuild every earlier key per site.
    QHash<QString, int> seen;
    QStringList keys;
    keys.reserve(GetCount());
    for (const auto &site : FSites) {
        const QString key = KVFTPSite::PasswordKey(*site);
        int &occurrence = seen[key];
        keys.append(KVFTPSite::PasswordKey(*site, occurrence));
        ++occurrence;
    }
    return keys;
}

TKVPasswordResult TKVFTPManager::FetchPassword(int Index)
{
    TKVFTPSiteInfo &site = *FSites.at(size_t(Index));
    if (!site.PasswordUnread) return TKVPasswordResult::Ok;
    if (!PasswordStore) return TKVPasswordResult::Unavailable;
    QString password;
    QString from = site.StoreKey;
    TKVPasswordResult result = PasswordStore->Read(from, password);
    if (result == TKVPasswordResult::NotFound) {
        // Kept under an older key: taken once; the next save moves it to the site's own key.
        const QString legacy = KVFTPSite::LegacyPasswordKey(site);
        if (legacy != from && PasswordStore->Read(legacy, password) == TKVPasswordResult::Ok) {
            result = TKVPasswordResult::Ok;
            from = legacy;
        }
    }
    if (result == TKVPasswordResult::Unavailable) return result;
    site.PasswordUnread = false;
    FUnread.remove(site.StoreKey);
    FUnread.remove(KVFTPSite::LegacyPasswordKey(site));
    if (result == TKVPasswordResult::Ok) {
        site.Password = password;
        site.StoreKey = from;
        FStored.insert(from, password);
    }
    return TKVPasswordResult::Ok;
}

int TKVFTPManager::IndexOfName(const QString &Name) const
{
    for (int i = 0; i < GetCount(); ++i)
        if (FSites[size_t(i)]->Name.compare(Name, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

void TKVFTPManager::GetSiteInfoFromList(const QStringList &Lines, TKVFTPSiteInfo &Site) const
{
    if (Lines.isEmpty()) return;
    Site.Name = Lines.first().mid(1).chopped(Lines.first().size() > 1 ? 1 : 0);
    QString value;
    Site.Host = SiteValue(Lines, QLatin1String("host"), value) ? value : QString();
    Site.Port =
        SiteValue(Lines, QLatin1String("port"), value) && IsSiteNumber(value) ? value.trimmed().toInt() : 21;
    Site.UserName = SiteValue(Lines, QLatin1String("user"), value) ? value : QString();
    Site.Password.clear();
    if (SiteValue(Lines, QLatin1String("pass"), value) && !value.isEmpty()) {
        // Only the whole pairs are deciphered; an odd last digit stays as it was decoded.
        QString units = KVFTPSite::HexStrToWStr(value);
        const int cipherLength = int(std::min<qsizetype>(value.size() / 2, units.size()));
        KVFTPSite::Crypt(reinterpret_cast<char16_t *>(units.data()), cipherLength,
                         reinterpret_cast<const char16_t *>(SiteKey.utf16()), int(SiteKey.size()));
        const qsizetype end = units.indexOf(QChar(0));
        Site.Password = end >= 0 ? units.left(end) : units;
    }
    Site.RemoteDir = SiteValue(Lines, QLatin1String("remotedir"), value) ? value : QString();
    Site.Passive = SiteValue(Lines, QLatin1String("passive"), value) && IsSiteNumber(value)
                       ? value.trimmed().toInt() != 0
                       : true;
    Site.ServerType = SiteValue(Lines, QLatin1String("servertype"), value) ? value : QString();
}

bool TKVFTPManager::LoadFromFile(const QString &FileName, QString *Error)
{
    if (!QFile::exists(FileName)) return true;
    // Regular files only: a pipe or a device in its place must not hang start-up.
    QByteArray bytes;
    if (!Korvabine::KVReadSideFile(FileName, bytes, Error)) return false;
    if (bytes.startsWith("\xFF\xFE")) bytes.remove(0, 2);
    if (bytes.size() % 2) bytes.chop(1);
    QStringDecoder decoder(QStringDecoder::Utf16LE, QStringDecoder::Flag::Stateless);
    const QStringList lines = Korvabine::KVSplitLines(decoder.decode(bytes));

    Clear();
    std::vector<bool> fromFile;
    for (qsizetype i = 0; i < lines.size();) {
        if (!lines.at(i).startsWith(u'[')) {
            ++i;
            continue;
        }
        QStringList section{lines.at(i)};
        for (++i; i < lines.size() && !lines.at(i).startsWith(u'['); ++i)
            if (!lines.at(i).isEmpty()) section << lines.at(i);
        auto site = std::make_unique<TKVFTPSiteInfo>();
        GetSiteInfoFromList(section, *site);
        fromFile.push_back(!site->Password.isEmpty());
        Add(std::move(site));
    }
    ReadPasswords(fromFile);
    // The old values leave the file only once the store holds them; until then they are kept.
    const bool anyOld = std::find(fromFile.begin(), fromFile.end(), true) != fromFile.end();
    if (anyOld && !FPasswordsNotStored) return SaveToFile(FileName, Error);
    return true;
}

void TKVFTPManager::ReadPasswords(const std::vector<bool> &FromFile)
{
    FStored.clear();
    FUnread.clear();
    FPasswordsNotStored = false;
    const QStringList keys = PasswordKeys();
    for (int i = 0; i < GetCount(); ++i) {
        TKVFTPSiteInfo &site = *FSites[size_t(i)];
        const QString &key = keys.at(i);
        site.StoreKey = key;
        if (FromFile[size_t(i)]) {
            // Written below with the others; a site the store cannot take keeps the old value.
            if (!PasswordStore || PasswordStore->Write(key, site.Password) != TKVPasswordResult::Ok)
                FPasswordsNotStored = true;
            else
                FStored.insert(key, site.Password);
            continue;
        }
        // Asking the keyring for every site at start costs a round trip each: it is asked when a
        // site is used.
        if (!PasswordStore) continue;
        site.PasswordUnread = true;
        FUnread.insert(key);
        FUnread.insert(KVFTPSite::LegacyPasswordKey(site));
    }
}

bool TKVFTPManager::StorePasswords()
{
    bool allStored = true;
    QSet<QString> used;
    const QStringList keys = PasswordKeys();
    for (int i = 0; i < GetCount(); ++i) {
        const TKVFTPSiteInfo *site = FSites[size_t(i)].get();
        const QString &key = keys.at(i);
        if (site->PasswordUnread && site->StoreKey == key) {
            // Unread and still under its key: nothing to write, and nothing of it may go.
            used.insert(key);
            used.insert(KVFTPSite::LegacyPasswordKey(*site));
            continue;
        }
        // A site whose key changed takes its password along, so it is read first.
        if (site->PasswordUnread && FetchPassword(i) != TKVPasswordResult::Ok) {
            used.insert(site->StoreKey);
            used.insert(KVFTPSite::LegacyPasswordKey(*site));
            allStored = false;
            continue;
        }
        if (site->Password.isEmpty()) continue;
        used.insert(key);
        auto known = FStored.constFind(key);
        if (known != FStored.constEnd() && known.value() == site->Password) continue;
        if (PasswordStore && PasswordStore->Write(key, site->Password) == TKVPasswordResult::Ok)
            FStored.insert(key, site->Password);
        else
            allStored = false;
    }
    // Only entries this list wrote, read or gave to a site it read are taken out: a password that
    // could not be read this run is never lost by saving, nor one whose new key the store did not
    // take.
    if (!allStored || !PasswordStore) return allStored;
    for (auto it = FStored.begin(); it != FStored.end();) {
        if (!used.contains(it.key()) && PasswordStore->Remove(it.key()) == TKVPasswordResult::Ok)
            it = FStored.erase(it);
        else
            ++it;
    }
    for (auto it = FUnread.begin(); it != FUnread.end();) {
        if (!used.contains(*it) && PasswordStore->Remove(*it) == TKVPasswordResult::Ok)
            it = FUnread.erase(it);
        else
            ++it;
    }
    return allStored;
}

bool TKVFTPManager::SaveToFile(const QString &FileName, QString *Error)
{
    QString text;
    const QString eol = QStringLiteral("\r\n");
    for (const auto &site : FSites) {
        text += u'[' + SiteLine(site->Name) + u']' + eol;
        text += QStringLiteral("host=") + SiteLine(site->Host) + eol;
        text += QStringLiteral("port=") + QString::number(site->Port) + eol;
        text += QStringLiteral("user=") + SiteLine(site->UserName) + eol;
        text += QStringLiteral("pass=") + eol;
        text += QStringLiteral("remotedir=") + SiteLine(site->RemoteDir) + eol;
        text += QStringLiteral("passive=") + QString::number(site->Passive ? 1 : 0) + eol;
        text += QStringLiteral("servertype=") + SiteLine(site->ServerType) + eol;
    }
    QStringEncoder encoder(QStringEncoder::Utf16LE);
    const QByteArray bytes = QByteArray("\xFF\xFE", 2) + QByteArray(encoder.encode(text));

    if (!Korvabine::KVWriteSideFile(FileName, bytes, Error, Korvabine::KVMaxSideFileSize,
                                    QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return false;
    FPasswordsNotStored = !StorePasswords();
    return true;
}

int AssignFTPSites(TKVFTPManager &Destination, const TKVFTPManager &Source)
{
    Destination.Clear();
    for (int i = 0; i < Source.GetCount(); ++i)
        Destination.Add(std::make_unique<TKVFTPSiteInfo>(*Source.GetSites(i)));
    return Source.GetCount();
}
