#include "main/KVRemoteRules.h"

#include "panes/KVPaneTexts.h"
#include "remote/KVFTPPath.h"
#include "remote/KVFTPQueue.h"
#include "shell/KVTextUtils.h"

#include <QDir>
#include <QLocale>
#include <QRegularExpression>
#include <QStringList>
#include <QUrl>

namespace Korvabine {

QString KVSiteMenuCaption(int Index, const QString &Name)
{
    QString name = Name;
    name.replace(QLatin1Char('&'), QStringLiteral("&&"));
    if (Index >= 0 && Index <= 9) return QStringLiteral("&%1. %2").arg(Index + 1).arg(name);
    if (Index >= 10 && Index <= 34) return QStringLiteral("&%1. %2").arg(QChar(Index + 55)).arg(name);
    return QStringLiteral("%1. %2").arg(Index + 1).arg(name);
}

QString KVFTPLogText(const QString &Folder, const QString &Line, bool Received)
{
    QString line = Line;
    const qsizetype eol = line.indexOf(QLatin1String("<EOL>"));
    if (eol >= 0) line.remove(eol, 5);
    if (Received) return line;
    const qsizetype pass = line.indexOf(QLatin1String("PASS "), 0, Qt::CaseInsensitive);
    // The length of a password is part of the secret too: a fixed mask hides it.
    if (pass >= 0 && line.size() > pass + 5) line = line.left(pass + 5) + QStringLiteral("***");
    return QStringLiteral("%1 > %2").arg(Folder, line);
}

namespace {
// The longest host a site may name.
constexpr qsizetype MaxHostLength = 256;

bool IsAsciiDigit(QChar C)
{
    return C >= u'0' && C <= u'9';
}

bool IsHexDigit(QChar C)
{
    return IsAsciiDigit(C) || (C >= u'a' && C <= u'f') || (C >= u'A' && C <= u'F');
}

// Four decimal numbers of 0 to 255 without leading zeros, which some readers take as octal.
bool IsDottedQuad(QStringView Text)
{
    const QList<QStringView> parts = Text.split(u'.');
    if (parts.size() != 4) return false;
    for (const QStringView part : parts) {
        if (part.isEmpty() || part.size() > 3 || (part.size() > 1 && part.front() == u'0')) return false;
        int value = 0;
        for (const QChar c : part) {
            if (!IsAsciiDigit(c)) return false;
            value = value * 10 + (c.unicode() - u'0');
        }
        if (value > 255) return false;
    }
    return true;
}

// The groups of one side of a v6 address's "::"; -1 when one is no group. Only the last group of
// the whole address may be a dotted quad, which stands for two.
int V6Groups(QStringView Side, bool Last)
{
    if (Side.isEmpty()) return 0;
    const QList<QStringView> groups = Side.split(u':');
    int count = 0;
    for (qsizetype i = 0; i < groups.size(); ++i) {
        const QStringView group = groups.at(i);
        if (Last && i + 1 == groups.size() && group.contains(u'.')) {
            if (!IsDottedQuad(group)) return -1;
            count += 2;
            continue;
        }
        if (group.isEmpty() || group.size() > 4) return -1;
        for (const QChar c : group)
            if (!IsHexDigit(c)) return -1;
        ++count;
    }
    return count;
}

// A v6 address as the C library's inet_pton takes it: eight groups of up to four hex digits, or
// fewer around one "::", the last 32 bits perhaps as a dotted quad at the very end of the text (a
// quad stands only for the last 32 bits, so never before a "::"). Nothing a lenient reader takes
// besides (a sign, "0x", whatever follows a NUL), so what is checked is what gets connected to.
bool IsStrictV6(QStringView Text)
{
    const qsizetype gap = Text.indexOf(u"::");
    if (gap < 0) return V6Groups(Text, true) == 8;
    if (Text.indexOf(u"::", gap + 1) >= 0) return false;
    const int before = V6Groups(Text.left(gap), false);
    const int behind = V6Groups(Text.mid(gap + 2), true);
    // "::" stands for at least one group of zeros.
    return before >= 0 && behind >= 0 && before + behind <= 7;
}

// A v6 address followed by an interface suffix ("fe80::1%eth0", "%25eth0" in a URL): the
// address is clear, but which interface it means is the machine's own business.
bool IsV6WithZone(QStringView Text)
{
    const qsizetype percent = Text.indexOf(u'%');
    return percent > 0 && IsStrictV6(Text.left(percent));
}

// A port is decimal digits alone, 1 to 65535; -1 for anything else.
int PortNumber(QStringView Text)
{
    int number = 0;
    for (const QChar c : Text) {
        if (!IsAsciiDigit(c)) return -1;
        number = number * 10 + (c.unicode() - u'0');
        if (number > 65535) return -1;
    }
    return number >= 1 ? number : -1;
}

// A host that a URL reader could take differently from us, or none: characters that end or
// escape parts of an address, blanks and control characters.
bool IsClearHost(const QString &Host, bool Bracketed)
{
    if (Host.isEmpty()) return false;
    for (const QChar c : Host) {
        if (c.unicode() <= 0x20 || c.unicode() == 0x7F) return false;
        if (QStringView(u"@/\\?#[]%").contains(c)) return false;
        if (!Bracketed && c == u':') return false;
    }
    return true;
}
} // namespace

TKVRemoteAddress KVParseRemoteAddress(const QString &Text)
{
    TKVRemoteAddress result;
    QString rest = Text.trimmed();
    for (const char *scheme : {"sftp://", "ftp://"}) {
        const QLatin1String prefix(scheme);
        if (rest.startsWith(prefix, Qt::CaseInsensitive)) {
            rest = rest.mid(prefix.size());
            result.HasScheme = true;
            result.Sftp = prefix.size() == 7;
            break;
        }
    }
    bool clear = true;
    if (result.HasScheme) {
        // As every URL reader splits it: the authority ends at the first "/", "?" or "#"; a folder
        // follows a "/", while a query or fragment names nothing on the server.
        qsizetype end = 0;
        while (end < rest.size() && !QStringView(u"/?#").contains(rest.at(end)))
            ++end;
        if (end < rest.size() && rest.at(end) == u'/') result.Folder = rest.mid(end);
        rest.truncate(end);
        // Some readers end the authority at a backslash too: one in it leaves the host in doubt.
        clear = !rest.contains(u'\\');
        const qsizetype at = rest.lastIndexOf(QLatin1Char('@'));
        if (at >= 0) {
            const QString login = rest.left(at);
            rest = rest.mid(at + 1);
            const qsizetype colon = login.indexOf(QLatin1Char(':'));
            result.User = QUrl::fromPercentEncoding(login.left(colon < 0 ? login.size() : colon).toUtf8());
            if (colon >= 0) result.Password = QUrl::fromPercentEncoding(login.mid(colon + 1).toUtf8());
        }
    } else {
        // Without a scheme only the server is named: a host or "[v6 address]", either with ":port",
        // or a v6 address alone. A user, a folder or anything a reader could take for them is no
        // host of ours.
        if (rest.count(u':') > 1 && IsStrictV6(rest)) {
            result.Host = rest;
            return result;
        }
        if (rest.count(u':') > 1 && IsV6WithZone(rest)) {
            result.Host = rest;
            result.Refused = true;
            result.Fault = afZone;
            return result;
        }
        for (const QChar c : rest)
            if (QStringView(u"@/\\?#").contains(c)) clear = false;
    }
    QString port;
    bool bracketed = false, zone = false;
    if (rest.startsWith(QLatin1Char('['))) {
        const qsizetype close = rest.indexOf(QLatin1Char(']'));
        const QString after = close > 0 ? rest.mid(close + 1) : QString();
        // "[v6 address]" stands alone or before ":port"; anything else is no host.
        const bool whole = close > 0 && (after.isEmpty() || after.startsWith(QLatin1Char(':')));
        clear = clear && whole;
        if (whole) {
            port = after.mid(1);
            rest = rest.mid(1, close - 1);
            bracketed = true;
            zone = IsV6WithZone(rest);
            clear = clear && IsStrictV6(rest);
        }
    } else if (const qsizetype colon = rest.lastIndexOf(QLatin1Char(':')); colon >= 0) {
        port = rest.mid(colon + 1);
        rest.truncate(colon);
    }
    if (!port.isEmpty()) result.Port = PortNumber(port);
    result.Host = rest;
    // A host cut to size, or a port the connection would refuse, names another server than the one
    // typed: refused here, before anything connects.
    if (zone)
        result.Fault = afZone;
    else if (!clear || !IsClearHost(result.Host, bracketed) || result.Host.size() > MaxHostLength)
        result.Fault = afHost;
    else if (result.Port < 0)
        result.Fault = afPort;
    result.Refused = result.Fault != afNone;
    return result;
}

TKVUnconnectedKey KVUnconnectedKeyAction(const QString &Name)
{
    // Going up or to the root from a pane without a server is going back to the disk.
    static const QStringList back{QStringLiteral("miToParent"), QStringLiteral("miToRoot"),
                                  QStringLiteral("GoToParent"), QStringLiteral("GoToRoot")};
    // What works on the pane's entries or its folder: the items of the file, edit and archive
    // menus, the tools that take the pane's files, and their internal commands. What goes
    // elsewhere or changes the window is not here, and runs.
    static const QStringList refused{
        // clang-format off
        // File menu.
        QStringLiteral("miOpen"), QStringLiteral("miParameterOpen"), QStringLiteral("miOpenAllSelectedFiles"),
        QStringLiteral("miCopyTo"), QStringLiteral("miMoveTo"), QStringLiteral("miDelete"),
        QStringLiteral("miShred"), QStringLiteral("miRename"), QStringLiteral("miAdvRename"),
        QStringLiteral("miChangeAttributes"), QStringLiteral("miCalculateSelectedFolderSize"),
        QStringLiteral("miProperties"), QStringLiteral("miDescription"), QStringLiteral("miFileInfo"),
        QStringLiteral("miCreateEmptyFile"), QStringLiteral("miShortcutOnDesktop"), QStringLiteral("miChecksum"),
        QStringLiteral("miCRC"), QStringLiteral("miMD5"), QStringLiteral("miSHA1"),
        // Edit menu.
        QStringLiteral("miEditCopy"), QStringLiteral("miEditCut"), QStringLiteral("miEditPaste"),
        QStringLiteral("miPasteAsShortcut"), QStringLiteral("miCopyFullPath"), QStringLiteral("miCopyFileName"),
        QStringLiteral("miCopyPath"), QStringLiteral("miSelect"), QStringLiteral("miSelectAll"),
        QStringLiteral("miInvertSelection"), QStringLiteral("miAdvSelect"), QStringLiteral("miAdvDeselect"),
        QStringLiteral("miRestoreLastSel"), QStringLiteral("miSelectSameExt"), QStringLiteral("miSelectSameName"),
        QStringLiteral("miFind"), QStringLiteral("miFindNext"),
        // The pane's folder, and tools on its files.
        QStringLiteral("miNewFolder"), QStringLiteral("miRefresh"), QStringLiteral("miWorkFolder1"),
        QStringLiteral("miWorkFolder2"), QStringLiteral("miWorkFolder3"), QStringLiteral("miWorkFolder4"),
        QStringLiteral("miWorkFolder5"), QStringLiteral("miAddToFavorites"), QStringLiteral("miFTPGet"),
        QStringLiteral("miArcAdd"), QStringLiteral("miArcMove"), QStringLiteral("miArcExtract"),
        QStringLiteral("miArcExtractToCurr"), QStringLiteral("miArcExtractToFolder"),
        QStringLiteral("miArcExtractAuto"), QStringLiteral("miTextViewer"), QStringLiteral("miTextEditor"),
        QStringLiteral("miClearDescriptions"), QStringLiteral("miSaveList"), QStringLiteral("miSplitFile"),
        QStringLiteral("miJoinFile"), QStringLiteral("miCompareFolder"),
        // Internal commands.
        QStringLiteral("Open"), QStringLiteral("OpenWithParam"), QStringLiteral("OpenAllSelected"),
        QStringLiteral("CopyTo"), QStringLiteral("MoveTo"), QStringLiteral("CopyToLeft"),
        QStringLiteral("CopyToRight"), QStringLiteral("MoveToLeft"), QStringLiteral("MoveToRight"),
        QStringLiteral("Delete"), QStringLiteral("RecycleBin"), QStringLiteral("Shred"), QStringLiteral("Rename"),
        QStringLiteral("AdvRename"), QStringLiteral("ChangeAttr"), QStringLiteral("Properties"),
        QStringLiteral("EditDescription"), QStringLiteral("NewFolder"), QStringLiteral("Refresh"),
        QStringLiteral("View"), QStringLiteral("Edit"), QStringLiteral("SelectAll"),
        QStringLiteral("SelectAllWithFolder"), QStringLiteral("SelectSameName"), QStringLiteral("SelectSameExt"),
        QStringLiteral("SelectCurrAndMove"), QStringLiteral("Select"), QStringLiteral("DeselectAll"),
        QStringLiteral("InvertSelection"), QStringLiteral("FindNext"), QStringLiteral("ExchangePath"),
        QStringLiteral("AddToArchive"), QStringLiteral("Extract"), QStringLiteral("AutoExtract"),
        QStringLiteral("EditCopy"), QStringLiteral("EditCut"), QStringLiteral("EditPaste"),
        QStringLiteral("SplitFile"), QStringLiteral("JoinFiles"),
        // clang-format on
    };
    // Internal command names are matched without regard to case, as the command table reads them.
    if (back.contains(Name, Qt::CaseInsensitive)) return ukBackToDisk;
    if (refused.contains(Name, Qt::CaseInsensitive)) return ukRefuse;
    return ukRun;
}

int KVFillTransferQueue(TKVFTPQueue &Queue, const QString &LocalFolder, const QString &RemoteFolder,
                        const QList<TKVTransferName> &Names, bool Upload)
{
    int added = 0;
    Queue.BeginUpdate();
    try {
        Queue.Clear();
        for (const TKVTransferName &entry : Names) {
            if (!KVIsSafeRemoteName(entry.Name)) continue;
            const QString local = KVJoinPath(LocalFolder, entry.Name);
            Queue.Add(local, FTPPathCombineW(RemoteFolder, entry.Name), Upload, entry.Folder);
            ++added;
        }
    } catch (...) {
        Queue.EndUpdate();
        throw;
    }
    Queue.EndUpdate();
    return added;
}

int KVTransferPercent(qint64 Done, qint64 Total)
{
    if (Total <= 0) return 100;
    if (Done <= 0) return 0;
    if (Done >= Total) return 100;
    // Wide enough that no size overflows the product.
    return int(static_cast<__int128>(Done) * 100 / Total);
}

int KVItemPercent(quint64 Value, qint64 Size, int RunPercent)
{
    if (Size <= 0) return qBound(0, RunPercent, 100);
    return KVTransferPercent(qint64(qMin<quint64>(Value, quint64(INT64_MAX))), Size);
}

QString KVItemProgressBar(int Percent, bool Upload)
{
    return QString(qBound(0, Percent, 100) / 10, Upload ? QLatin1Char('>') : QLatin1Char('<'));
}

QString KVTransferLabel(int Percent, qint64 Done, qint64 Total, double Speed)
{
    const auto size = [](qint64 Bytes) { return KVPaneTexts::ShortSize(quint64(qMax<qint64>(0, Bytes))); };
    return QStringLiteral("%1 % (%2 / %3) - %4 KB/s")
        .arg(Percent)
        .arg(size(Done), size(Total), QString::number(Speed, 'f', 2));
}

QString KVTransferReason(const QString &Text)
{
    QStringList lines;
    for (const QString &line : Text.split(QRegularExpression(QStringLiteral("[\r\n]+"))))
        if (!line.trimmed().isEmpty()) lines << line.trimmed();
    return lines.join(QStringLiteral(": "));
}

int KVPruneDoneItems(TKVFTPQueue &WorkList)
{
    for (int i = WorkList.GetCount() - 1; i >= 0; --i)
        if (WorkList.GetItem(i)->Done) WorkList.Delete(i);
    return WorkList.GetCount();
}

} // namespace Korvabine
