#include "main/KVSingleInstance.h"

#include <QSignalSpy>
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
    // In the runtime folder, as the program keeps it: a socket's path must stay short.
    QTemporaryDir dir(qEnvironmentVariable("XDG_RUNTIME_DIR", QDir::tempPath()) + "/si-XXXXXX");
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
    QTRY_COMPARE(raised, 1);
    asker->wait();
    QVERIFY(asked);
}

QTEST_GUILESS_MAIN(tst_KVSingleInstance)
#include "tst_KVSingleInstance.moc"
