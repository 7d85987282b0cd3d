#pragma once
// One update check: asks the feed address over HTTPS (certificates checked, a time limit, a small
// reply), reads the reply and reports a reply that counts through OnUpdateCheck on the interface
// thread. The request runs in the network layer's own background work, so nothing waits for it.
// A checker started with FreeOnTerminate frees itself when it ends; several may run at once.

#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>

class QNetworkAccessManager;
class QNetworkReply;
class QWidget;

class TKVUpdateChecker : public QObject
{
    Q_OBJECT
public:
    using TOnUpdateCheck =
        std::function<void(TKVUpdateChecker *Sender, bool NewUpdate, const QString &Version,
                           const QString &Build, const QString &Notice)>;

    // TestMode is set when a file "tester" lies in the program's folder.
    explicit TKVUpdateChecker(QObject *Owner = nullptr);
    ~TKVUpdateChecker() override;

    bool TestMode = false;
    // Results, written when the reply is read.
    QString LatestVersion;
    QString LatestBuild;
    QString Notice;
    bool NewUpdate = false;
    TOnUpdateCheck OnUpdateCheck;
    // Inputs, set before Start.
    QString CurrentVersion;
    QString CurrentBuild;
    QString UpdateURL; // Start appends the cache-busting query to it
    bool AutoCheck = false;
    bool FreeOnTerminate = false;
    int TimeoutMs;
    // Runs when the check has ended, reported or not (before a self-freeing checker goes).
    std::function<void(TKVUpdateChecker *Sender)> OnTerminate;

    // Starts the check; an address that is not HTTPS ends it at once without a report.
    void Start();
    bool IsRunning() const { return FReply != nullptr; }
    // The request's address, once started.
    QString RequestURL() const { return FRequestURL; }

    // Reports the result through OnUpdateCheck, when set.
    void DidUpdateCheck();

private:
    void GetHTTPFile(const QString &Address);
    void ReplyFinished();
    void Terminate();

    QNetworkAccessManager *FManager = nullptr;
    QNetworkReply *FReply = nullptr;
    QByteArray FBody;
    bool FTooBig = false;
    QString FRequestURL;
    QTimer FDeadline;
};

namespace Korvabine {
// What the main window's CheckUpdate does: a self-freeing checker owned by Owner (so none outlives
// it) with this build's version and stamp, the feed address and the kind of check, started at once.
// Null when the address cannot be asked (see KVUpdateCheckStart).
TKVUpdateChecker *KVStartUpdateCheck(QObject *Owner, const QString &FeedURL, bool AutoCheck,
                                     TKVUpdateChecker::TOnUpdateCheck OnUpdateCheck);
// Opens the maker's home page in the browser; false (nothing opened) unless it is an HTTPS address.
bool KVOpenHomePage(const QString &URL);
// The window's whole update check (its CheckUpdate with OnUpdateCheck): with no usable feed address
// the start-up check does nothing and the user's check says why; otherwise a check runs, owned by
// Owner, and its result is shown over Owner: the start-up check calls ShowButton for a newer build,
// the user's check tells that the program is up to date or asks to open HomePage. A reply that
// does not count shows nothing. False when no check was started.
bool KVCheckUpdate(QWidget *Owner, const QString &FeedURL, const QString &HomePage, bool AutoCheck,
                   std::function<void()> ShowButton);
} // namespace Korvabine
