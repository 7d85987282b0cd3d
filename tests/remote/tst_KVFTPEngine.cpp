/*
 * Tests the FTP/SFTP transfer engine against a local pyftpdlib server, a pipe to sftp-server, or a
 * scripted fake FTP server. Each test builds a rig, or a bare client and engine, queues
 * local/remote pairs, calls TransferQueue and waits for the engine to go idle. It then checks the
 * expanded work list in FilesToProcess, the files on both sides, each item's Done and ErrorText,
 * the recorded progress events and the single transfer-done message. Conflict answers come from a
 * scripted asker, whose pushed answers are used in the order the questions are asked. A test skips
 * when its server or mount cannot be had.
 */
#include "core/KVAsker.h"
#include "core/KVMessages.h"
#include "core/KVProgressSink.h"
#include "operations/KVOperationTypes.h"
#include "remote/FTPEnumerator.h"
#include "remote/KVFTPClient.h"
#include "remote/KVFTPEngine.h"
#include "remote/KVFTPSession.h"
#include "remote/KVSFTPSession.h"
#include "remote/SimpleSFTP.h"
#include "support/FTPTestServers.h"
#include "support/KVTestFiles.h"
#include "support/KVTestFuseDrive.h"
#include "support/KVTestMounts.h"
#include "support/KVTestProgressSink.h"
#include "support/KVTestWait.h"
#include "support/SFTPTestPeers.h"

#include <QtTest>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

using namespace Korvabine;

namespace {

// Backdates both the access and the modification time of Path by SecondsAgo, so that conflict
// tests can make one side newer; e.g. a local file at 5000 s is older than a remote one at 1000 s.
// A failing QCOMPARE here only returns from this helper.
void SetAge(const QString &Path, qint64 SecondsAgo)
{
    const qint64 t = QDateTime::currentSecsSinceEpoch() - SecondsAgo;
    const timeval times[2] = {{time_t(t), 0}, {time_t(t), 0}};
    QCOMPARE(::utimes(QFile::encodeName(Path).constData(), times), 0);
}

// An engine on a local server: "ftp" is pyftpdlib (the engine opens its own connection with the
// pane client's settings), "sftp" a pipe to sftp-server whose client the engine borrows.
struct TRig
{
    // Null for SFTP runs; Root and Remote use that to tell the two kinds apart.
    std::unique_ptr<TPyFTPServer> FTP;
    // The folder the piped sftp-server is pointed at, which serves as the SFTP side's files.
    QTemporaryDir SFTPRoot;
    QTemporaryDir Local;
    TKVFTPEnumerator Pane;
    Nqelcore::TMessageTrap Trap;
    TKVScriptedAsker Asker;
    std::unique_ptr<TKVFTPEngine> Engine;
    // Counts KVM_FTPTRANSFERDONE messages whose WParam is this engine; each finished run should
    // add exactly one.
    int DoneMessages = 0;
    struct TEvent
    {
        int Index;
        int State;
        quint64 Value;
    };
    // One entry per OnTransferProgress call, in arrival order; Value is 64-bit, so sizes over 4
    // GiB are kept whole.
    std::vector<TEvent> Events;
    // Optional hook called after each event is recorded, letting a test pause or abort from inside
    // the run.
    std::function<void(const TEvent &)> OnEvent;

    // Returns false when the server cannot be had (no sftp-server binary, or pyftpdlib not
    // running), and the caller then skips. Kind "ftp active" turns passive mode off; every other
    // FTP kind stays passive.
    bool Start(const QString &Kind)
    {
        if (Kind == "sftp") {
            if (!QFile::exists(Simplesftp::TSFTPServerPipe::ServerPath())) return false;
            Pane.ServerType = "sftp";
            const QString root = SFTPRoot.path();
            Pane.SFTPConnector = [root](Simplesftp::TSimpleSFTP &Client) {
                Client.ConnectChannel(std::make_unique<Simplesftp::TSFTPServerPipe>(root));
            };
        } else {
            FTP = std::make_unique<TPyFTPServer>();
            if (!FTP->IsRunning()) return false;
            Pane.Host = "127.0.0.1";
            Pane.Port = FTP->Port();
            Pane.UserName = TPyFTPServer::User();
            Pane.Password = TPyFTPServer::Password();
            Pane.Passive = Kind != "ftp active";
        }
        // The pane connects before the engine is made, because the engine's session is built from
        // the pane's client.
        Pane.Connect();
        Pane.SetPath(".");
        // Registered before the engine exists; the WParam filter ignores done messages from any
        // other engine.
        Trap.RegisterMessageEvent(KVM_FTPTRANSFERDONE,
                                  [this](Nqelcore::TMessageTrap *, Nqelcore::TMessage &M) {
                                      if (M.WParam == quintptr(Engine.get())) ++DoneMessages;
                                  });
        Engine = std::make_unique<TKVFTPEngine>(Trap.Handle());
        Engine->Asker = &Asker;
        // With SFTP the session borrows the pane's client and its ClientInUse flag, which tests
        // read later to see the engine hold the client and let it go; with FTP the session is
        // built from the pane's FTP client.
        if (Pane.SFTPClient())
            Engine->SetSession(std::make_unique<TKVSFTPSession>(*Pane.SFTPClient(), &Pane.ClientInUse));
        else
            Engine->SetSession(std::make_unique<TKVFTPSession>(*Pane.FTPClient()));
        Engine->OnTransferProgress = [this](TKVFTPEngine *, int Index, const QString &, const QString &,
                                            int State, quint64 Value) {
            Events.push_back({Index, State, Value});
            if (OnEvent) OnEvent(Events.back());
        };
        return true;
    }
    // Root is the folder on disk that the server serves, where tests write and read the remote
    // side's files directly.
    QString Root() const { return FTP ? FTP->Root() : SFTPRoot.path(); }
    // FTP remote paths start at the server's "/", while sftp-server sees the real file system, so
    // SFTP remote paths are full paths into SFTPRoot; e.g. Remote("t") is "/t" for FTP and
    // "<SFTPRoot>/t" for SFTP.
    QString Remote(const QString &Name) const { return (FTP ? QString() : SFTPRoot.path()) + "/" + Name; }
    QString LocalPath(const QString &Name) const { return Local.path() + "/" + Name; }
    void Queue(const QString &LocalName, const QString &RemoteName, bool Upload, bool Folder)
    {
        Engine->Queue.Add(LocalPath(LocalName), Remote(RemoteName), Upload, Folder);
    }
    // Returns whether the engine went idle within KVTestStallMs; the processEvents call then
    // delivers the pending done message, so DoneMessages is current when the caller checks it.
    bool Run()
    {
        Engine->TransferQueue();
        const bool idle = Engine->WaitForIdle(KVTestStallMs);
        QCoreApplication::processEvents();
        return idle;
    }
    // Lists the expanded work list, with folders opened into their contents, as local or remote
    // paths in the engine's order.
    QStringList Work(bool Local) const
    {
        QStringList paths;
        for (int i = 0; i < Engine->FilesToProcess.GetCount(); ++i) {
            const TKVFTPQueueItem *item = Engine->FilesToProcess.GetItem(i);
            paths << (Local ? item->LocalPath : item->RemotePath);
        }
        return paths;
    }
    // Counts the recorded events of one state; e.g. ftsItemCount comes once per run.
    int CountOf(int State) const
    {
        return int(std::count_if(Events.begin(), Events.end(),
                                 [State](const TEvent &e) { return e.State == State; }));
    }
};

// Returns the local paths of the items that are not done, so a comparison with an empty list
// prints whatever was left.
QStringList AllDone(const TKVFTPQueue &Queue)
{
    QStringList notDone;
    for (int i = 0; i < Queue.GetCount(); ++i)
        if (!Queue.GetItem(i)->Done) notDone << Queue.GetItem(i)->LocalPath;
    return notDone;
}

} // namespace

class tst_KVFTPEngine : public QObject
{
    Q_OBJECT
private slots:
    void workListOrder_data();
    void workListOrder();
    void conflicts_data();
    void conflicts();
    void applyToAll_data();
    void applyToAll();
    void pauseThenAbort_data();
    void pauseThenAbort();
    void secondStartWhileBusyIsRefused();
    void progressSinkSeesTheRun_data();
    void progressSinkSeesTheRun();
    void sizesOver4GiB_data();
    void sizesOver4GiB();
    void hostileServerStaysOutsideTheFolder();
    void truncatedDownloadIsNotDone();
    void namesKeepTheirLetters();
    void undoneItemsSayWhy_data();
    void undoneItemsSayWhy();
    void localFolderThatCannotBeMadeIsSaid_data();
    void localFolderThatCannotBeMadeIsSaid();
    void downloadOntoAStickTellsARefusedName_data();
    void downloadOntoAStickTellsARefusedName();
};

void tst_KVFTPEngine::workListOrder_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("upload");
    QTest::newRow("ftp up") << "ftp" << true;
    QTest::newRow("ftp down") << "ftp" << false;
    QTest::newRow("ftp active up") << "ftp active" << true;
    QTest::newRow("ftp active down") << "ftp active" << false;
    QTest::newRow("sftp up") << "sftp" << true;
    QTest::newRow("sftp down") << "sftp" << false;
}

// Sends a folder tree plus one single file, in each direction and over each connection kind, then
// checks the work-list order, the contents, the byte totals and the events.
void tst_KVFTPEngine::workListOrder()
{
    QFETCH(QString, kind);
    QFETCH(bool, upload);
    TRig rig;
    if (!rig.Start(kind)) QSKIP("no local server");
    const QString from = upload ? rig.Local.path() : rig.Root();
    // Five files in four folders, plus the empty folder made below, give ten work items under t;
    // the single file makes eleven.
    const QStringList files = {"t/f1", "t/f2", "t/sub/g1", "t/sub/deep/h1", "t/z/y"};
    for (const QString &f : files)
        KVWriteTestFile(from + "/" + f, f.toUtf8().repeated(1000));
    QDir(from).mkpath("t/empty");
    rig.Queue("t", "t", upload, true);
    // The single file is t/f1 again, under the name t-copy on the far side, and is queued after
    // the folder.
    if (upload)
        rig.Queue("t/f1", "t-copy", true, false);
    else
        rig.Queue("t-copy", "t/f1", false, false);
    QVERIFY(rig.Run());
    QCOMPARE(rig.Engine->LastErrorText, QString());
    // Two queued entries still make one run and one done message.
    QCOMPARE(rig.DoneMessages, 1);
    QVERIFY(!rig.Engine->Busy());

    // Every folder item comes before its contents, and its contents follow it at once.
    const QStringList work = rig.Work(true);
    QCOMPARE(work.size(), 11);
    QCOMPARE(work.first(), rig.LocalPath("t"));
    QCOMPARE(work.last(), rig.LocalPath(upload ? "t/f1" : "t-copy"));
    // Stops before the last item, whose remote name does not mirror its local one.
    for (int i = 0; i < work.size() - 1; ++i) {
        // Each remote path mirrors the local path below Local; e.g. "<Local>/t/sub/g1" must pair
        // with Remote("t/sub/g1").
        QCOMPARE(rig.Work(false)[i], rig.Remote(work[i].mid(rig.Local.path().size() + 1)));
        const TKVFTPQueueItem *item = rig.Engine->FilesToProcess.GetItem(i);
        QCOMPARE(item->Upload, upload);
        if (!item->Folder) continue;
        // j ends just past the unbroken run of items inside folder i; any such item found after j
        // would mean the folder's contents were split up.
        int j = i + 1;
        while (j < work.size() - 1 && work[j].startsWith(work[i] + "/"))
            ++j;
        for (int k = j; k < work.size() - 1; ++k)
            QVERIFY(!work[k].startsWith(work[i] + "/"));
        if (!upload) {
            // Downloads list a folder's files before its sub-folders.
            bool folderSeen = false;
            for (int k = i + 1; k < j; ++k) {
                const TKVFTPQueueItem *child = rig.Engine->FilesToProcess.GetItem(k);
                // Only direct children of folder i count here; items in deeper folders are passed
                // over.
                if (QFileInfo(child->LocalPath).path() != work[i]) continue;
                if (child->Folder)
                    folderSeen = true;
                else
                    QVERIFY2(!folderSeen, qPrintable(child->LocalPath));
            }
        }
    }
    const QString to = upload ? rig.Root() : rig.Local.path();
    for (const QString &f : files)
        QCOMPARE(KVReadTestFile(to + "/" + f), f.toUtf8().repeated(1000));
    QVERIFY(QFileInfo(to + "/t/empty").isDir());
    QCOMPARE(KVReadTestFile(to + "/t-copy"), QByteArray("t/f1").repeated(1000));
    QCOMPARE(AllDone(rig.Engine->FilesToProcess), QStringList());
    // The 4000 is t/f1's content sent again as t-copy; the five names have 34 letters in all, so
    // the total is 4000 + 34000 = 38000 bytes, and folders add nothing.
    qint64 total = 4000;
    for (const QString &f : files)
        total += f.size() * 1000;
    QCOMPARE(rig.Engine->TotalSize, total);
    QCOMPARE(rig.Engine->DoneSize, rig.Engine->TotalSize);
    QCOMPARE(rig.CountOf(ftsItemCount), 1);
    // One end event per work item, folders included.
    QCOMPARE(rig.CountOf(ftsItemEnd), 11);

    // Sending the same folder again goes into the folders that are now there.
    rig.Engine->Queue.Clear();
    rig.Queue("t", "t", upload, true);
    // Every file now exists on the far side, yet only one question may be asked: the fallback
    // answer, given with its last field true, must cover every later conflict in the run.
    rig.Asker.SetFallback({eaOverwrite, QString(), true});
    QVERIFY(rig.Run());
    QCOMPARE(rig.Engine->LastErrorText, QString());
    QCOMPARE(AllDone(rig.Engine->FilesToProcess), QStringList());
    QCOMPARE(rig.Asker.Count(), 1);
}

void tst_KVFTPEngine::conflicts_data()
{
    QTest::addColumn<bool>("upload");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("newName");
    QTest::addColumn<int>("localAge"); // seconds; the remote file is 1000 s old
    QTest::addColumn<QByteArray>("result");
    QTest::addColumn<bool>("done");
    const QByteArray local = "LOCAL-CONTENT-0123456789";
    const QByteArray remote = "REMOTE";
    // clang-format off
    QTest::newRow("up overwrite")        << true  << int(eaOverwrite)      << "" << 10   << local  << true;
    QTest::newRow("up skip")             << true  << int(eaSkip)           << "" << 10   << remote << true;
    // Cancel leaves f unchanged and not done, and stops the run before the next item.
    QTest::newRow("up cancel")           << true  << int(eaCancel)         << "" << 10   << remote << false;
    QTest::newRow("up rename")           << true  << int(eaRename)         << "renamed" << 10 << remote << true;
    QTest::newRow("up newer, is newer")  << true  << int(eaOverwriteNewer) << "" << 10   << local  << true;
    // "Is older" refers to the local file: at 5000 s it is older than the remote file's 1000 s, so
    // the remote copy is kept.
    QTest::newRow("up newer, is older")  << true  << int(eaOverwriteNewer) << "" << 5000 << remote << true;
    // Resume keeps the 6 remote bytes and sends the local file from offset 6 on, so "REMOTE" plus
    // "CONTENT-0123456789" gives this 24-byte result.
    QTest::newRow("up resume")           << true  << int(eaResume)         << "" << 10   << QByteArray("REMOTECONTENT-0123456789") << true;
    QTest::newRow("down overwrite")      << false << int(eaOverwrite)      << "" << 10   << remote << true;
    QTest::newRow("down skip")           << false << int(eaSkip)           << "" << 10   << local  << true;
    // Here the local file is the older one, so the download replaces it.
    QTest::newRow("down newer, is older")<< false << int(eaOverwriteNewer) << "" << 5000 << remote << true;
    QTest::newRow("down newer, is newer")<< false << int(eaOverwriteNewer) << "" << 10   << local  << true;
    // A renamed download leaves the local f as it was and writes the remote content under the new
    // name.
    QTest::newRow("down rename")         << false << int(eaRename)         << "renamed" << 10 << local << true;
    // clang-format on
}

void tst_KVFTPEngine::conflicts()
{
    QFETCH(bool, upload);
    QFETCH(int, answer);
    QFETCH(QString, newName);
    QFETCH(int, localAge);
    QFETCH(QByteArray, result);
    QFETCH(bool, done);
    TRig rig;
    if (!rig.Start("ftp")) QSKIP("no local server");
    const QByteArray local = "LOCAL-CONTENT-0123456789";
    const QByteArray remote = "REMOTE";
    KVWriteTestFile(rig.LocalPath("f"), local);
    KVWriteTestFile(rig.Root() + "/f", answer == eaResume ? QByteArray("REMOTE") : remote);
    // The local age varies per row; the remote file is always 1000 s old.
    SetAge(rig.LocalPath("f"), localAge);
    SetAge(rig.Root() + "/f", 1000);
    // A second upload with no conflict shows whether the run went on after the answer.
    KVWriteTestFile(rig.LocalPath("after"), "after");
    // The first pushed answer meets the FileExists question; in rename rows, the second, carrying
    // the new name, meets the Rename question that follows.
    rig.Asker.Push(answer);
    if (!newName.isEmpty()) rig.Asker.Push(1, newName);
    rig.Queue("f", "f", upload, false);
    rig.Queue("after", "after", true, false);
    QVERIFY(rig.Run());
    QCOMPARE(KVReadTestFile(upload ? rig.Root() + "/f" : rig.LocalPath("f")), result);
    // Done is an int, so the row's bool is compared as 0 or 1.
    QCOMPARE(rig.Engine->FilesToProcess.GetItem(0)->Done, int(done));
    if (!newName.isEmpty()) {
        const QString target = upload ? rig.Root() + "/" + newName : rig.LocalPath(newName);
        QCOMPARE(KVReadTestFile(target), upload ? local : remote);
        QCOMPARE(rig.Asker.Requests().at(1).Kind, TKVAskKind::Rename);
    }
    // Cancel ends the run; the other answers go on with the next item.
    QCOMPARE(QFile::exists(rig.Root() + "/after"), answer != eaCancel);
    QCOMPARE(rig.Asker.Requests().at(0).Kind, TKVAskKind::FileExists);
    // Resume is offered only for uploads, so the question's "resume" data must equal the
    // direction.
    QCOMPARE(rig.Asker.Requests().at(0).Data.value("resume").toBool(), upload);
}

void tst_KVFTPEngine::applyToAll_data()
{
    QTest::addColumn<bool>("upload");
    QTest::addColumn<int>("answer");
    QTest::addColumn<int>("asked");   // file-exists questions
    QTest::addColumn<int>("renames"); // rename questions
    QTest::addColumn<QString>("replaced");
    // clang-format off
    QTest::newRow("overwrite")      << true  << int(eaOverwrite)      << 1 << 0 << "abc";
    QTest::newRow("skip")           << true  << int(eaSkip)           << 1 << 0 << "";
    // Rename still asks for a new name for each of the three files, answered with new0 to new2.
    QTest::newRow("rename each")    << true  << int(eaRename)         << 1 << 3 << "";
    // A download with OverwriteNewer: only b's server copy (1000 s) is newer than its local file
    // (5000 s), so only b is replaced.
    QTest::newRow("newer down")     << false << int(eaOverwriteNewer) << 1 << 0 << "b";
    // a and c have 10 local bytes over 4 remote ones, so resuming appends "456789" and the two
    // sides match; b has 4 over 4, so the question is asked again, answered with Skip, which gives
    // "ac" and two questions.
    QTest::newRow("resume checked") << true  << int(eaResume)         << 2 << 0 << "ac";
    // clang-format on
}

void tst_KVFTPEngine::applyToAll()
{
    QFETCH(bool, upload);
    QFETCH(int, answer);
    QFETCH(int, asked);
    QFETCH(int, renames);
    QFETCH(QString, replaced);
    TRig rig;
    if (!rig.Start("ftp")) QSKIP("no local server");
    for (const QString name : {"a", "b", "c"}) {
        // b's target is as long as its source, so a remembered Resume must ask again there.
        KVWriteTestFile(rig.LocalPath(name), name == "b" ? "abcd" : "0123456789");
        KVWriteTestFile(rig.Root() + "/" + name, "0123");
        // Only b is newer on the server.
        SetAge(rig.LocalPath(name), name == "b" ? 5000 : 10);
        SetAge(rig.Root() + "/" + name, 1000);
        rig.Queue(name, name, upload, false);
    }
    // The first answer is pushed with its last field true, so that it stands for all three files.
    rig.Asker.Push(answer, QString(), true);
    for (int i = 0; i < renames; ++i)
        rig.Asker.Push(1, QString("new%1").arg(i));
    // Used only where the remembered answer cannot apply, as for b under Resume.
    rig.Asker.Push(eaSkip);
    QVERIFY(rig.Run());
    QCOMPARE(rig.Engine->LastErrorText, QString());
    int fileExists = 0, rename = 0;
    for (const TKVAskRequest &r : rig.Asker.Requests())
        (r.Kind == TKVAskKind::FileExists ? fileExists : rename)++;
    QCOMPARE(fileExists, asked);
    QCOMPARE(rename, renames);
    for (const QString name : {"a", "b", "c"}) {
        const QByteArray target = KVReadTestFile(upload ? rig.Root() + "/" + name : rig.LocalPath(name));
        const QByteArray source = KVReadTestFile(upload ? rig.LocalPath(name) : rig.Root() + "/" + name);
        // "replaced" lists the files that must end equal to their source; renamed and skipped
        // files keep the remote "0123".
        QCOMPARE(target == source, replaced.contains(name));
    }
    for (int i = 0; i < renames; ++i)
        QVERIFY(QFile::exists(rig.Root() + QString("/new%1").arg(i)));
    // The repeated question for b must not offer Resume again.
    if (answer == eaResume) QVERIFY(!rig.Asker.Requests().at(1).Data.value("resume").toBool());
}

void tst_KVFTPEngine::pauseThenAbort_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("ftp") << "ftp";
    QTest::newRow("sftp") << "sftp";
}

void tst_KVFTPEngine::pauseThenAbort()
{
    QFETCH(QString, kind);
    TRig rig;
    if (!rig.Start(kind)) QSKIP("no local server");
    // 32 MiB keeps the run inside its first item when the hook pauses it.
    KVWriteTestFile(rig.LocalPath("big"), QByteArray(32 * 1024 * 1024, 'x'));
    KVWriteTestFile(rig.LocalPath("next"), "n");
    rig.Queue("big", "big", true, false);
    rig.Queue("next", "next", true, false);
    bool paused = false;
    // Pauses from inside the progress callback, once, at the first work event.
    rig.OnEvent = [&](const TRig::TEvent &e) {
        if (e.State == ftsItemWork && !paused) {
            paused = true;
            rig.Engine->PauseQueue();
        }
    };
    rig.Engine->TransferQueue();
    KV_TRY_VERIFY(paused);
    QVERIFY(rig.Engine->GetSuspended());
    // No new event during 300 ms shows the pause holds, and Busy shows the run has not ended.
    const size_t events = rig.Events.size();
    QTest::qWait(300);
    QCOMPARE(rig.Events.size(), events);
    QVERIFY(rig.Engine->Busy());
    // Aborting while paused must still end the run with exactly one done message.
    rig.Engine->Abort();
    QVERIFY(rig.Engine->WaitForIdle(KVTestStallMs));
    QCoreApplication::processEvents();
    QCOMPARE(rig.DoneMessages, 1);
    QCOMPARE(rig.Engine->FilesToProcess.GetItem(0)->Done, 0);
    QVERIFY(!QFile::exists(rig.Root() + "/next"));
    // big is left partial, and next is never started.
    QVERIFY(QFileInfo(rig.Root() + "/big").size() < 32 * 1024 * 1024);
    // The in-use flag on the pane's client must be clear once the run has ended.
    QVERIFY(!rig.Pane.ClientInUse.load());
    // The pane's own connection still works.
    QVERIFY(rig.Pane.SetPath(rig.Remote("").chopped(kind == "ftp" ? 0 : 1)));
}

void tst_KVFTPEngine::progressSinkSeesTheRun_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("cancelAt");
    QTest::newRow("ftp whole run") << "ftp" << 0;
    QTest::newRow("ftp cancelled from the sink") << "ftp" << 1;
    QTest::newRow("sftp whole run") << "sftp" << 0;
    QTest::newRow("sftp cancelled from the sink") << "sftp" << 1;
}

void tst_KVFTPEngine::progressSinkSeesTheRun()
{
    QFETCH(QString, kind);
    QFETCH(int, cancelAt);
    TRig rig;
    if (!rig.Start(kind)) QSKIP("no local server");
    TKVScriptedProgressSink sink;
    // Rows with cancelAt 0 run to the end; rows with 1 cancel from inside the sink.
    sink.CancelAt(cancelAt);
    rig.Engine->ProgressSink = &sink;
    for (const char *name : {"a", "b", "c"}) {
        KVWriteTestFile(rig.LocalPath(name), QByteArray(1000, name[0]));
        rig.Queue(name, name, true, false);
    }
    QVERIFY(rig.Run());
    QCOMPARE(rig.DoneMessages, 1);
    QCOMPARE(sink.Begins().size(), size_t(1));
    QCOMPARE(sink.Begins()[0].Kind, TKVProgressKind::Transfer);
    QVERIFY(sink.Begins()[0].Token);
    // Ended before the run's end was announced; nothing came after it.
    QCOMPARE(sink.Ends(), 1);
    QCOMPARE(sink.Stray(), 0);
    QStringList names;
    qint64 done = -1, total = -1;
    for (const TKVProgressView &view : sink.Updates()) {
        if (!view.FileName.isEmpty()) names << view.FileName;
        // Updates with a negative Done carry no byte count and are passed over; the others must
        // never go backwards.
        if (view.Done < 0) continue;
        QVERIFY(view.Done >= done);
        done = view.Done;
        total = view.Total;
    }
    if (cancelAt == 0) {
        QCOMPARE(names, QStringList({"a", "b", "c"}));
        // Three files of 1000 bytes each give 3000.
        QCOMPARE(done, 3000);
        QCOMPARE(total, 3000);
        QCOMPARE(AllDone(rig.Engine->FilesToProcess), QStringList());
    } else {
        // Cancelled as the first file began (small enough to go in one piece): nothing after it is
        // sent.
        QCOMPARE(names, QStringList{"a"});
        // A cancel from the sink shows as the engine's Aborted state.
        QVERIFY(rig.Engine->Aborted());
        const QStringList notDone = AllDone(rig.Engine->FilesToProcess);
        QVERIFY(notDone.contains(rig.LocalPath("b")) && notDone.contains(rig.LocalPath("c")));
        QVERIFY(!QFile::exists(rig.Root() + "/b"));
    }
}

void tst_KVFTPEngine::secondStartWhileBusyIsRefused()
{
    TRig rig;
    if (!rig.Start("sftp")) QSKIP("no local server");
    KVWriteTestFile(rig.LocalPath("a"), "a");
    rig.Queue("a", "a", true, false);
    rig.Engine->TransferQueue();
    // The engine is busy right after TransferQueue, so the second call meets a worker that is
    // still running.
    QVERIFY(rig.Engine->Busy());
    // The pane's connection is the engine's for the run.
    QVERIFY(rig.Pane.ClientInUse.load());
    rig.Engine->TransferQueue();
    QVERIFY(rig.Engine->WaitForIdle(KVTestStallMs));
    QCoreApplication::processEvents();
    // The refused start added no second ftsItemCount, and the run still ends with one done
    // message.
    QCOMPARE(rig.CountOf(ftsItemCount), 1);
    QCOMPARE(rig.DoneMessages, 1);
    // And a later run gets a worker of its own.
    rig.Engine->TransferQueue();
    QVERIFY(rig.Engine->WaitForIdle(KVTestStallMs));
    QCOMPARE(rig.CountOf(ftsItemCount), 2);
}

void tst_KVFTPEngine::sizesOver4GiB_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("upload");
    QTest::newRow("ftp up") << "ftp" << true;
    QTest::newRow("ftp down") << "ftp" << false;
    QTest::newRow("sftp down") << "sftp" << false;
}

void tst_KVFTPEngine::sizesOver4GiB()
{
    QFETCH(QString, kind);
    QFETCH(bool, upload);
    TRig rig;
    if (!rig.Start(kind)) QSKIP("no local server");
    // 5 GiB + 7 = 5368709127 bytes, more than the 4294967295 that a 32-bit count can hold, so any
    // narrowing shows up as a wrong size.
    constexpr qint64 size = 5LL * 1024 * 1024 * 1024 + 7;
    const QString source = upload ? rig.LocalPath("sparse") : rig.Root() + "/sparse";
    {
        QFile f(source);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // resize makes a sparse file without writing 5 GiB of data.
        QVERIFY(f.resize(size));
    }
    rig.Queue("sparse", "sparse", upload, false);
    // Aborts at the first work event; only the announced sizes are checked, not the data.
    rig.OnEvent = [&](const TRig::TEvent &e) {
        if (e.State == ftsItemWork) rig.Engine->Abort();
    };
    QVERIFY(rig.Run());
    // Returns the Value of the first event in State, or 0 if there is none.
    auto valueOf = [&](int State) {
        for (const auto &e : rig.Events)
            if (e.State == State) return e.Value;
        return quint64(0);
    };
    QCOMPARE(valueOf(ftsTotalSize), quint64(size));
    QCOMPARE(valueOf(ftsItemBegin), quint64(size));
    QCOMPARE(rig.Engine->TotalSize, size);
    QCOMPARE(rig.Engine->FilesToProcess.GetItem(0)->Size, size);
    QCOMPARE(rig.Engine->FilesToProcess.GetItem(0)->Done, 0);
}

void tst_KVFTPEngine::hostileServerStaysOutsideTheFolder()
{
    TFakeFTPServer server;
    // Three names try to leave the folder or carry a carriage return; only "fine" is a plain name.
    server.Listing = "-rw-r--r-- 1 u g 4 Jun  1 10:00 ../escape\r\n"
                     "-rw-r--r-- 1 u g 4 Jun  1 10:00 sub/escape\r\n"
                     "-rw-r--r-- 1 u g 4 Jun  1 10:00 cr\rname\r\n"
                     "-rw-r--r-- 1 u g 4 Jun  1 10:00 fine\r\n";
    server.FileBytes = "data";
    server.SizeReply = 4;
    QTemporaryDir outer;
    QDir(outer.path()).mkpath("chosen");
    TKVFTPClient pane;
    pane.Host = "127.0.0.1";
    pane.Port = server.Port();
    pane.Passive = true;
    pane.Connect();
    TKVFTPEngine engine;
    engine.SetSession(std::make_unique<TKVFTPSession>(pane));
    // The scripted server serves one connection at a time: the engine opens its own.
    pane.Disconnect();
    engine.Queue.Add(outer.path() + "/chosen/pub", "/pub", false, true);
    engine.TransferQueue();
    QVERIFY(engine.WaitForIdle(KVTestStallMs));
    // Only the folder and fine become work items; the other three listed names never do.
    QCOMPARE(engine.FilesToProcess.GetCount(), 2);
    QCOMPARE(KVReadTestFile(outer.path() + "/chosen/pub/fine"), QByteArray("data"));
    QStringList everything;
    // Walks everything under outer, hidden entries too, so a file written beside or above chosen
    // would show up.
    QDirIterator it(outer.path(), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        everything << it.next().mid(outer.path().size());
    everything.sort();
    QCOMPARE(everything, QStringList({"/chosen", "/chosen/pub", "/chosen/pub/fine"}));
}

void tst_KVFTPEngine::truncatedDownloadIsNotDone()
{
    TFakeFTPServer server;
    // SIZE announces 100 bytes while only 50 arrive; the short file must leave the item not done,
    // with an error text.
    server.FileBytes = QByteArray(50, 'd');
    server.SizeReply = 100;
    QTemporaryDir local;
    TKVFTPClient pane;
    pane.Host = "127.0.0.1";
    pane.Port = server.Port();
    pane.Passive = true;
    pane.Connect();
    TKVFTPEngine engine;
    engine.SetSession(std::make_unique<TKVFTPSession>(pane));
    // The scripted server serves one connection at a time: the engine opens its own.
    pane.Disconnect();
    engine.Queue.Add(local.path() + "/f", "/f", false, false);
    engine.TransferQueue();
    QVERIFY(engine.WaitForIdle(KVTestStallMs));
    QCOMPARE(engine.FilesToProcess.GetItem(0)->Done, 0);
    QVERIFY(!engine.LastErrorText.isEmpty());
}

void tst_KVFTPEngine::namesKeepTheirLetters()
{
    // pyftpdlib lists UTF8 in its features and answers "OPTS UTF8 ON" with 501.
    TRig rig;
    if (!rig.Start("ftp")) QSKIP("no local server");
    const QString first = QString::fromUtf8("\xC5\xBD-\xC4\x8D.txt");  // Ž-č.txt
    const QString second = QString::fromUtf8("\xC5\xA4-\xC5\x99.txt"); // Ť-ř.txt
    const QString folder = QString::fromUtf8("slo\xC5\xBEka");
    KVWriteTestFile(rig.LocalPath(first), "first");
    KVWriteTestFile(rig.LocalPath(second), "second");
    KVWriteTestFile(rig.LocalPath(folder + "/" + first), "inner");
    rig.Queue(first, first, true, false);
    rig.Queue(second, second, true, false);
    rig.Queue(folder, folder, true, true);
    QVERIFY(rig.Run());
    QCOMPARE(rig.Engine->LastErrorText, QString());
    QCOMPARE(AllDone(rig.Engine->FilesToProcess), QStringList());
    QCOMPARE(KVReadTestFile(rig.Root() + "/" + first), QByteArray("first"));
    QCOMPARE(KVReadTestFile(rig.Root() + "/" + second), QByteArray("second"));
    QCOMPARE(KVReadTestFile(rig.Root() + "/" + folder + "/" + first), QByteArray("inner"));
    // The server root must hold exactly the two files and the folder, so each name arrived just as
    // it was queued.
    QCOMPARE(QDir(rig.Root()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size(), 3);

    // And back by the same names.
    QDir(rig.Local.path()).mkpath("back");
    rig.Engine->Queue.Clear();
    rig.Queue("back/" + first, first, false, false);
    rig.Queue("back/" + folder, folder, false, true);
    QVERIFY(rig.Run());
    QCOMPARE(rig.Engine->LastErrorText, QString());
    QCOMPARE(KVReadTestFile(rig.LocalPath("back/" + first)), QByteArray("first"));
    QCOMPARE(KVReadTestFile(rig.LocalPath("back/" + folder + "/" + first)), QByteArray("inner"));
}

void tst_KVFTPEngine::undoneItemsSayWhy_data()
{
    QTest::addColumn<QString>("why");
    QTest::newRow("a name the server's encoding cannot carry") << "encoding";
    QTest::newRow("refused by the server") << "refused";
    QTest::newRow("left when the run stopped") << "stopped";
}

void tst_KVFTPEngine::undoneItemsSayWhy()
{
    QFETCH(QString, why);
    QTemporaryDir local;
    KVWriteTestFile(local.path() + "/f.txt", "f");
    TFakeFTPServer fake;
    // The fake server does not offer UTF8, so a non-ASCII name has no encoding to go out in.
    fake.OfferUTF8 = false;
    fake.FileBytes = QByteArray(50, 'd');
    fake.SizeReply = 100; // the download ends early and the run with it
    std::unique_ptr<TPyFTPServer> real;
    TKVFTPClient pane;
    pane.Host = "127.0.0.1";
    pane.Port = fake.Port();
    pane.Passive = true;
    // The refused case needs a real server, which answers a store into a missing folder with an
    // error.
    if (why == "refused") {
        real = std::make_unique<TPyFTPServer>();
        if (!real->IsRunning()) QSKIP("no local server");
        pane.Port = real->Port();
        pane.Username = TPyFTPServer::User();
        pane.Password = TPyFTPServer::Password();
    }
    pane.Connect();
    TKVFTPEngine engine;
    engine.SetSession(std::make_unique<TKVFTPSession>(pane));
    // The scripted server serves one connection at a time: the engine opens its own.
    pane.Disconnect();
    if (why == "encoding") {
        // The remote name is non-ASCII, which the fake server's encoding cannot carry.
        engine.Queue.Add(local.path() + "/f.txt", QString::fromUtf8("/\xC5\xBD.txt"), true, false);
    } else if (why == "refused") {
        engine.Queue.Add(local.path() + "/f.txt", "/missing/f.txt", true, false);
    } else {
        engine.Queue.Add(local.path() + "/a", "/a", false, false);
        engine.Queue.Add(local.path() + "/b", "/b", false, false);
    }
    engine.TransferQueue();
    QVERIFY(engine.WaitForIdle(KVTestStallMs));
    // Every work item must be not done and must have its own error text.
    QVERIFY(engine.FilesToProcess.GetCount() >= 1);
    for (int i = 0; i < engine.FilesToProcess.GetCount(); ++i) {
        const TKVFTPQueueItem *item = engine.FilesToProcess.GetItem(i);
        QCOMPARE(item->Done, 0);
        QVERIFY2(!item->ErrorText.isEmpty(), qPrintable(item->LocalPath));
    }
    const QString text = engine.FilesToProcess.GetItem(0)->ErrorText;
    if (why == "encoding") {
        QVERIFY2(text.contains("encoding"), qPrintable(text));
        // No STOR was sent, and no command carries a '?', so the name never went out with its
        // letters replaced.
        for (const QString &command : fake.Commands())
            QVERIFY2(!command.startsWith("STOR") && !command.contains('?'), qPrintable(command));
    } else if (why == "stopped") {
        // The first item holds the error that stopped the run, and the second, never started,
        // mentions that error in its own text.
        QCOMPARE(text, engine.LastErrorText);
        QVERIFY2(engine.FilesToProcess.GetItem(1)->ErrorText.contains(engine.LastErrorText),
                 qPrintable(engine.FilesToProcess.GetItem(1)->ErrorText));
    }
}

void tst_KVFTPEngine::localFolderThatCannotBeMadeIsSaid_data()
{
    // Reuses the "ftp" and "sftp" rows.
    pauseThenAbort_data();
}

// A downloaded folder whose local folder cannot be made is not done, and says why; its files say
// that there is no folder for them, not that they lie outside the chosen one.
void tst_KVFTPEngine::localFolderThatCannotBeMadeIsSaid()
{
    QFETCH(QString, kind);
    TRig rig;
    if (!rig.Start(kind)) QSKIP("no local server");
    KVWriteTestFile(rig.Root() + "/t/f1", "remote");
    // A plain file named t sits where the downloaded folder must go, so the folder cannot be made.
    KVWriteTestFile(rig.LocalPath("t"), "in the way");
    rig.Queue("t", "t", false, true);
    QVERIFY(rig.Run());
    // The folder is still opened into its one file.
    QCOMPARE(rig.Work(true), QStringList({rig.LocalPath("t"), rig.LocalPath("t/f1")}));
    const TKVFTPQueueItem *folder = rig.Engine->FilesToProcess.GetItem(0);
    const TKVFTPQueueItem *file = rig.Engine->FilesToProcess.GetItem(1);
    QCOMPARE(folder->Done, 0);
    QVERIFY2(folder->ErrorText.contains(rig.LocalPath("t")), qPrintable(folder->ErrorText));
    QCOMPARE(file->Done, 0);
    QVERIFY2(!file->ErrorText.isEmpty() && !file->ErrorText.contains("outside"), qPrintable(file->ErrorText));
    // The file in the way is left untouched.
    QCOMPARE(KVReadTestFile(rig.LocalPath("t")), QByteArray("in the way"));
}

void tst_KVFTPEngine::downloadOntoAStickTellsARefusedName_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("drive");
    QTest::newRow("ftp, FAT") << "ftp" << int(TKVTestFuseDrive::dkFat);
    QTest::newRow("sftp, exFAT") << "sftp" << int(TKVTestFuseDrive::dkExfat);
}

// A folder and a file downloaded onto a stick under names it cannot hold: each says the drive
// does not accept its name, not that something is missing or refused, and nothing is left there.
void tst_KVFTPEngine::downloadOntoAStickTellsARefusedName()
{
    QFETCH(QString, kind);
    QFETCH(int, drive);
    TRig rig;
    const QString stick = rig.LocalPath("stick");
    QVERIFY(QDir().mkpath(stick));
    TKVTestFuseDrive fuse;
    QString reason;
    // The stick needs a private mount namespace and a FUSE mount of a FAT or exFAT image; if
    // either fails, the test skips and gives the reason.
    if (!KVPrivateMountNamespace(&reason) ||
        !fuse.Mount(TKVTestFuseDrive::TKind(drive), rig.LocalPath("stick.img"), stick, &reason))
        QSKIP(qPrintable(reason));
    if (!rig.Start(kind)) QSKIP("no local server");
    // FAT and exFAT refuse ':' and '?' in names, so both of these names are refused on the stick.
    KVWriteTestFile(rig.Root() + "/Trip: Paris/a.txt", "a");
    KVWriteTestFile(rig.Root() + "/Paris?.txt", "p");
    // The folder first: an SFTP run ends at a file it cannot write.
    rig.Queue("stick/Trip: Paris", "Trip: Paris", false, true);
    rig.Queue("stick/Paris?.txt", "Paris?.txt", false, false);
    QVERIFY(rig.Run());
    // The refused folder is still listed with its file, which makes three items.
    QCOMPARE(rig.Work(true),
             QStringList({stick + "/Trip: Paris", stick + "/Trip: Paris/a.txt", stick + "/Paris?.txt"}));
    // Items 0 and 2 are the folder and the single file; each text begins with the item's local
    // path, a newline and the drive's refusal.
    for (const int i : {0, 2}) {
        const TKVFTPQueueItem *item = rig.Engine->FilesToProcess.GetItem(i);
        QCOMPARE(item->Done, 0);
        QVERIFY2(item->ErrorText.startsWith(item->LocalPath +
                                            "\nThe drive this goes to does not accept this name"),
                 qPrintable(item->ErrorText));
    }
    // The file inside the folder is not done either; its text is not checked here.
    QCOMPARE(rig.Engine->FilesToProcess.GetItem(1)->Done, 0);
    // After PlugAgain the stick is listed with hidden and system entries as well, and must be
    // empty.
    QVERIFY2(fuse.PlugAgain(&reason), qPrintable(reason));
    QCOMPARE(QDir(stick).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
             QStringList());
}

// Runs the slots under a QCoreApplication, whose event loop the processEvents and qWait calls
// above rely on.
QTEST_GUILESS_MAIN(tst_KVFTPEngine)
#include "tst_KVFTPEngine.moc"
