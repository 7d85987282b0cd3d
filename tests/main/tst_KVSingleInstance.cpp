#include "main/KVSingleInstance.h"
#include "support/KVTestWait.h"

#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using namespace Korvabine;

class tst_KVSingleInstance : public QObject
{
    Q_OBJECT
private slots:
    void secondCopyRefusedUntilReleased();
    void raiseReachesTheHolder();
};

void tst_KVSingleInstance::secondCopyRefusedUntilReleased()
{
    QTemporaryDir dir;
    TKVSingleInstance first(dir.path()), second(dir.path());
    QVERIFY(first.Acquire());
    QVERIFY(first.Acquire()); // holding it already
    QVERIFY(!second.Acquire());
    first.Release();
    QVERIFY(second.Acquire());
    QVERIFY(!TKVSingleInstance(QString()).Acquire());
}

void tst_KVSingleInstance::raiseReachesTheHolder()
{
    // The socket's whole path must fit a local socket name (107 bytes): the runtime folder is as
    // short as the program's own, the temporary folder of a deep build tree may not be.
    QTemporaryDir dir(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) + "/si-XXXXXX");
    QVERIFY(!TKVSingleInstance::AskToRaise(dir.path())); // nobody listens
    TKVSingleInstance holder(dir.path());
    int raised = 0;
    holder.OnRaise = [&] { ++raised; };
    QVERIFY(holder.Acquire());
    // The asking side blocks, so it runs on a thread while this loop serves the socket.
    std::atomic<bool> asked{false};
    std::unique_ptr<QThread> asker(
        QThread::create([&] { asked = TKVSingleInstance::AskToRaise(dir.path()); }));
    asker->start();
    KV_TRY_COMPARE(raised, 1);
    asker->wait();
    QVERIFY(asked);
}

QTEST_GUILESS_MAIN(tst_KVSingleInstance)
#include "tst_KVSingleInstance.moc"
