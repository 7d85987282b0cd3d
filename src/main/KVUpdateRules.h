#pragma once
// The update check's rules without a network: the request address, the reading of the feed's
// reply, whether a check may start, and what its result shows.

#include <QByteArray>
#include <QString>

namespace Korvabine {

// The feed's reply is a few short lines; anything bigger is not one.
constexpr qint64 KVUpdateMaxReply = 64 * 1024;
// Longest a check may take, connection and transfer together.
constexpr int KVUpdateTimeoutMs = 20000;
// The request's user agent.
inline const char KVUpdateUserAgent[] = "pruvoHTTP";

// The feed address with the cache-busting query: "?_=" when it has no "?" yet, else "&_=",
// then the tick count in decimal.
QString KVUpdateURLWithTick(const QString &URL, quint32 Tick);
// The address requested: with ".test" after the query for a tester's copy.
QString KVUpdateRequestURL(const QString &URLWithTick, bool TestMode);

// What a reply says. A reply counts only with at least three lines, a first line beginning
// "KVUPDATEINFO", a build stamp of twelve digits and a version text on one short line; any other
// reply gives no information, so damage can never announce a new version.
struct TKVUpdateInfo
{
    bool Counts = false;
    bool NewUpdate = false; // the reply's build is later than this build's
    QString LatestBuild;
    QString LatestVersion;
    QString Notice; // the second form's notice, lines joined by "\n"
};
TKVUpdateInfo KVParseUpdateReply(const QByteArray &Reply, const QString &CurrentBuild);

// Whether a check can start with the feed address of the settings.
enum class TKVUpdateStart {
    Run,      // an HTTPS address
    NotSet,   // empty: this copy has no update server
    NotHttps, // anything else is not asked
};
TKVUpdateStart KVUpdateCheckStart(const QString &FeedURL);
// An address the program may open or ask: an absolute HTTPS address with a host.
bool KVIsHttpsAddress(const QString &URL);
// The message the Help menu's check shows when it cannot start (Why is not Run).
QString KVUpdateCannotStartText(TKVUpdateStart Why);

// What the window does with a check's result. Replies that do not count never get here.
enum class TKVUpdateAction {
    Nothing,         // start-up check, no newer build
    ShowButton,      // start-up check found a newer build: the "New Update Available" button
    TellUpToDate,    // the user's check: "This application is up-to-date."
    AskOpenHomePage, // the user's check found a newer build: Yes opens the home page
    TellNewUpdate,   // the same without a home page to open
};
TKVUpdateAction KVUpdateResultAction(bool AutoCheck, bool NewUpdate, bool HomePageSet);
QString KVUpdateUpToDateText();
QString KVUpdateNewUpdateQuestion();
QString KVUpdateNewUpdateText();
QString KVUpdateCaption();

} // namespace Korvabine
