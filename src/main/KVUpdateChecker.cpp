/*
 * Fetches the update feed over HTTPS and reports the parsed answer. Start stamps a tick into the
 * URL and calls GetHTTPFile, which sends the request with a size cap and a deadline. ReplyFinished
 * reads the result and calls OnUpdateCheck only when the answer counts. Terminate then calls
 * OnTerminate and, for checkers made by KVStartUpdateCheck, deletes the checker. KVCheckUpdate
 * wraps this for a window and turns the result into a message or a button.
 */
#include "main/KVUpdateChecker.h"

#include "core/KorvabineStartup.h"
#include "core/formAbout.h"
#include "core/formMsgBox.h"
#include "main/KVUpdateRules.h"

#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QUrl>

using namespace Korvabine;

TKVUpdateChecker::TKVUpdateChecker(QObject *Owner) : QObject(Owner), TimeoutMs(KVUpdateTimeoutMs)
{
    // Test mode is on when a file named "tester" sits in the program folder; it is passed on to
    // KVUpdateRequestURL.
    TestMode = QFileInfo::exists(QDir(KVProgramDir()).filePath(QStringLiteral("tester")));
    FDeadline.setSingleShot(true);
    // Aborting makes the reply finish with an error, which then goes through ReplyFinished like
    // any other end.
    connect(&FDeadline, &QTimer::timeout, this, [this] {
        if (FReply) FReply->abort();
    });
}

TKVUpdateChecker::~TKVUpdateChecker()
{
    // An owner going first takes a running request with it, unreported.
    if (FReply) {
        FReply->disconnect(this);
        FReply->abort();
    }
}

void TKVUpdateChecker::Start()
{
    // While a request is in flight, a second Start does nothing.
    if (FReply) return;
    NewUpdate = false;
    // Milliseconds of the monotonic clock (since boot), cut to 32 bits like a tick count.
    QElapsedTimer clock;
    clock.start();
    UpdateURL = KVUpdateURLWithTick(UpdateURL, quint32(clock.msecsSinceReference()));
    FRequestURL = KVUpdateRequestURL(UpdateURL, TestMode);
    GetHTTPFile(FRequestURL);
}

void TKVUpdateChecker::GetHTTPFile(const QString &Address)
{
    FBody.clear();
    FTooBig = false;
    // Only an HTTPS address is asked: the answer decides what the user is told to download.
    if (!KVIsHttpsAddress(Address)) {
        // Deferred to the event loop, so Start returns before OnTerminate runs and the checker may
        // be freed.
        QTimer::singleShot(0, this, &TKVUpdateChecker::Terminate);
        return;
    }
    if (!FManager) {
        FManager = new QNetworkAccessManager(this);
        // A direct connection, as the feed has always been asked.
        FManager->setProxy(QNetworkProxy::NoProxy);
    }
    QNetworkRequest request{QUrl(Address)};
    request.setHeader(QNetworkRequest::UserAgentHeader, QByteArray(KVUpdateUserAgent));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setTransferTimeout(TimeoutMs);
    // Certificate checks stay as the network layer does them: an untrusted server fails the request.
    FReply = FManager->get(request);
    // One byte over the cap is enough for readyRead to see that the body is too big.
    FReply->setReadBufferSize(KVUpdateMaxReply + 1);
    connect(FReply, &QNetworkReply::readyRead, this, [this] {
        FBody += FReply->readAll();
        if (FBody.size() > KVUpdateMaxReply) {
            FTooBig = true;
            FReply->abort();
        }
    });
    connect(FReply, &QNetworkReply::finished, this, &TKVUpdateChecker::ReplyFinished);
    FDeadline.start(TimeoutMs);
}

void TKVUpdateChecker::ReplyFinished()
{
    FDeadline.stop();
    QNetworkReply *reply = FReply;
    // FReply is cleared first, so Start can run again and the destructor no longer touches a reply
    // already given to deleteLater.
    FReply = nullptr;
    if (!reply) return;
    reply->deleteLater();
    // Bytes still buffered after the last readyRead are added here; an oversized body that was
    // aborted is not read further.
    if (!FTooBig && reply->isOpen()) FBody += reply->readAll();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Only a 200 with no network error and within the cap is parsed; a body of exactly
    // KVUpdateMaxReply bytes still counts.
    const bool fetched = reply->error() == QNetworkReply::NoError && status == 200 && !FTooBig &&
                         FBody.size() <= KVUpdateMaxReply;
    if (fetched) {
        const TKVUpdateInfo info = KVParseUpdateReply(FBody, CurrentBuild);
        // When the parsed answer does not count, the fields keep their old values, NewUpdate stays
        // false from Start, and no result is reported.
        if (info.Counts) {
            LatestBuild = info.LatestBuild;
            LatestVersion = info.LatestVersion;
            Notice = info.Notice;
            NewUpdate = info.NewUpdate;
            DidUpdateCheck();
        }
    }
    Terminate();
}

void TKVUpdateChecker::DidUpdateCheck()
{
    if (OnUpdateCheck) OnUpdateCheck(this, NewUpdate, LatestVersion, LatestBuild, Notice);
}

void TKVUpdateChecker::Terminate()
{
    if (OnTerminate) OnTerminate(this);
    // Only checkers marked FreeOnTerminate delete themselves; others stay with their owner.
    if (FreeOnTerminate) deleteLater();
}

namespace Korvabine {

TKVUpdateChecker *KVStartUpdateCheck(QObject *Owner, const QString &FeedURL, bool AutoCheck,
                                     TKVUpdateChecker::TOnUpdateCheck OnUpdateCheck)
{
    // A feed address that KVUpdateCheckStart does not accept gives no checker and no callbacks.
    if (KVUpdateCheckStart(FeedURL) != TKVUpdateStart::Run) return nullptr;
    auto *checker = new TKVUpdateChecker(Owner);
    checker->FreeOnTerminate = true;
    checker->CurrentVersion = KVProgramVersion();
    checker->CurrentBuild = KVBuildStamp();
    checker->UpdateURL = FeedURL.trimmed();
    checker->OnUpdateCheck = std::move(OnUpdateCheck);
    checker->AutoCheck = AutoCheck;
    checker->Start();
    return checker;
}

bool KVOpenHomePage(const QString &URL)
{
    if (!KVIsHttpsAddress(URL)) return false;
    return QDesktopServices::openUrl(QUrl(URL, QUrl::StrictMode));
}

bool KVCheckUpdate(QWidget *Owner, const QString &FeedURL, const QString &HomePage, bool AutoCheck,
                   std::function<void()> ShowButton)
{
    const TKVUpdateStart start = KVUpdateCheckStart(FeedURL);
    if (start != TKVUpdateStart::Run) {
        if (!AutoCheck)
            KVMessageBox(KVUpdateCaption(), QString(), KVUpdateCannotStartText(start),
                         MB_OK | MB_ICONINFORMATION);
        return false;
    }
    // The owner is watched through QPointer: if the window is gone when the answer arrives,
    // nothing is shown.
    QPointer<QWidget> owner(Owner);
    return KVStartUpdateCheck(
               Owner, FeedURL, AutoCheck,
               [owner, HomePage, ShowButton](TKVUpdateChecker *Sender, bool NewUpdate, const QString &,
                                             const QString &, const QString &) {
                   if (!owner) return;
                   // The action depends on whether the check was automatic, whether there is a new
                   // build and whether the home page is HTTPS.
                   switch (KVUpdateResultAction(Sender->AutoCheck, NewUpdate, KVIsHttpsAddress(HomePage))) {
                   case TKVUpdateAction::Nothing:
                       break;
                   case TKVUpdateAction::ShowButton:
                       if (ShowButton) ShowButton();
                       break;
                   case TKVUpdateAction::TellUpToDate:
                       KVMessageBox(KVUpdateCaption(), QString(), KVUpdateUpToDateText(),
                                    MB_OK | MB_ICONINFORMATION);
                       break;
                   case TKVUpdateAction::AskOpenHomePage:
                       if (KVMessageBox(KVUpdateCaption(), QString(), KVUpdateNewUpdateQuestion(),
                                        MB_YESNO | MB_ICONINFORMATION) == IDYES)
                           KVOpenHomePage(HomePage);
                       break;
                   case TKVUpdateAction::TellNewUpdate:
                       KVMessageBox(KVUpdateCaption(), QString(), KVUpdateNewUpdateText(),
                                    MB_OK | MB_ICONINFORMATION);
                       break;
                   }
               }) != nullptr;
}

} // namespace Korvabine
