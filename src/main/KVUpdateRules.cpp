/*
 * Applies the update check's rules without touching the network. It builds the request address
 * from a cache-busting tick and an optional test suffix. It splits the feed's reply into lines,
 * checks them and fills a TKVUpdateInfo. It decides from the feed address whether a check may
 * start, and picks the action a result leads to. Every message text comes from KVLoadStr, which
 * takes a key and an English default.
 */
#include "main/KVUpdateRules.h"

#include "core/KVLangManager.h"

#include <QList>
#include <QUrl>

namespace Korvabine {

namespace {

// Lines as a text list reads them: CR LF, LF or CR end a line; a break at the very end opens none.
QList<QByteArray> ReplyLines(const QByteArray &Reply)
{
    // The loop adds a line at each break. For "a\r\nb\n" it gives "a" and "b"; for "a\rb" it gives
    // "a" and "b"; for "a\n\nb" it gives "a", "" and "b".
    QList<QByteArray> lines;
    qsizetype start = 0;
    const qsizetype n = Reply.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char c = Reply.at(i);
        if (c != '\r' && c != '\n') continue;
        lines.append(Reply.mid(start, i - start));
        // A CR directly followed by LF is one break, so CR LF never produces an empty line between
        // its two bytes.
        if (c == '\r' && i + 1 < n && Reply.at(i + 1) == '\n') ++i;
        start = i + 1;
    }
    // A last line with no break after it is still kept; a reply that ends in a break adds nothing
    // here.
    if (start < n) lines.append(Reply.mid(start));
    return lines;
}

bool IsBuildStamp(const QByteArray &Text)
{
    // Only twelve ASCII digits pass, which is why the stamp can later be read with fromLatin1 and
    // compared as text.
    if (Text.size() != 12) return false;
    for (char c : Text)
        if (c < '0' || c > '9') return false;
    return true;
}

bool IsVersionText(const QString &Text)
{
    // This runs after trimming, so the text is 1 to 64 UTF-16 code units with no control character
    // and no DEL.
    if (Text.isEmpty() || Text.size() > 64) return false;
    for (QChar c : Text)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F) return false;
    return true;
}

} // namespace

QString KVUpdateURLWithTick(const QString &URL, quint32 Tick)
{
    return URL + (URL.contains(QLatin1Char('?')) ? QStringLiteral("&_=") : QStringLiteral("?_=")) +
           QString::number(Tick);
}

QString KVUpdateRequestURL(const QString &URLWithTick, bool TestMode)
{
    return TestMode ? URLWithTick + QStringLiteral(".test") : URLWithTick;
}

TKVUpdateInfo KVParseUpdateReply(const QByteArray &Reply, const QString &CurrentBuild)
{
    TKVUpdateInfo info;
    const QList<QByteArray> lines = ReplyLines(Reply);
    // A reply that is too short or has the wrong tag gives the default info, whose Counts is
    // false.
    if (lines.size() < 3 || !lines[0].startsWith("KVUPDATEINFO")) return info;
    const QByteArray build = lines[1].trimmed();
    const QString version = QString::fromUtf8(lines[2].trimmed());
    if (!IsBuildStamp(build) || !IsVersionText(version)) return info;

    info.Counts = true;
    info.LatestBuild = QString::fromLatin1(build);
    info.LatestVersion = version;
    // Two twelve-digit stamps compare as text the same way they compare as numbers: "000000000012"
    // > "000000000009". This holds when CurrentBuild also has twelve digits.
    info.NewUpdate = info.LatestBuild > CurrentBuild;
    // A first line starting "KVUPDATEINFO2" has already passed the test above. Its notice is read
    // from the fourth line until NOTICE_END, so the lines "A", "B", "NOTICE_END" give "A\nB".
    if (lines[0].startsWith("KVUPDATEINFO2")) {
        for (qsizetype i = 3; i < lines.size(); ++i) {
            if (lines[i] == "NOTICE_END") break;
            if (lines[i] == "NOTICE_BEGIN") continue;
            // Every line after the reply's fourth starts on a new line of the notice.
            if (i > 3) info.Notice += QLatin1Char('\n');
            info.Notice += QString::fromUtf8(lines[i]);
        }
    }
    return info;
}

bool KVIsHttpsAddress(const QString &URL)
{
    // StrictMode makes a malformed address invalid. The host test rejects an address such as
    // "https:/path", which has no host.
    const QUrl url(URL, QUrl::StrictMode);
    return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty();
}

TKVUpdateStart KVUpdateCheckStart(const QString &FeedURL)
{
    // An address of only whitespace counts as not set, so the user's check reports the missing
    // address rather than a wrong one.
    if (FeedURL.trimmed().isEmpty()) return TKVUpdateStart::NotSet;
    return KVIsHttpsAddress(FeedURL) ? TKVUpdateStart::Run : TKVUpdateStart::NotHttps;
}

QString KVUpdateCannotStartText(TKVUpdateStart Why)
{
    if (Why == TKVUpdateStart::NotHttps)
        return KVLoadStr(QStringLiteral("UPDATE_NOTHTTPS"),
                         QStringLiteral("The update address (\"updateurl\" in korvabine.ini) is not an HTTPS "
                                        "address, so no update check is made."));
    return KVLoadStr(
        QStringLiteral("UPDATE_NOFEED"),
        QStringLiteral("No update address is set (\"updateurl\" in korvabine.ini): this copy does "
                       "not check for updates."));
}

TKVUpdateAction KVUpdateResultAction(bool AutoCheck, bool NewUpdate, bool HomePageSet)
{
    // A start-up check only ever shows the button or does nothing; the three messages belong to
    // the user's own check.
    if (AutoCheck) return NewUpdate ? TKVUpdateAction::ShowButton : TKVUpdateAction::Nothing;
    if (!NewUpdate) return TKVUpdateAction::TellUpToDate;
    return HomePageSet ? TKVUpdateAction::AskOpenHomePage : TKVUpdateAction::TellNewUpdate;
}

QString KVUpdateUpToDateText()
{
    return KVLoadStr(QStringLiteral("UPDATE_NOUPDATE"), QStringLiteral("This application is up-to-date."));
}

QString KVUpdateNewUpdateQuestion()
{
    return KVLoadStr(
        QStringLiteral("UPDATE_NEWUPDATE"),
        QStringLiteral("There is a new update for this application.\nDo you want to go to download?"));
}

QString KVUpdateNewUpdateText()
{
    return KVLoadStr(QStringLiteral("UPDATE_NEWUPDATE_NOPAGE"),
                     QStringLiteral("There is a new update for this application."));
}

QString KVUpdateCaption()
{
    return KVLoadStr(QStringLiteral("UPDATE"), QStringLiteral("Update"));
}

} // namespace Korvabine
