// The checksum window offscreen: the sum arrives from its thread, an unreadable file shows the error
// text, and closing during a long sum closes at once and shows nothing later.

#include "support/KVTestFiles.h"
#include "support/KVTestModal.h"
#include "support/KVTestShots.h"
#include "support/KVTestWait.h"
#include "tools/checksum/KVChecksum.h"
#include "tools/checksum/KVChecksumThread.h"
#include "tools/checksum/formChecksum.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Korvabine;

class tst_formChecksum : public QObject
{
    Q_OBJECT
private slots:
    void showsTheSumAndCopiesIt_data();
    void showsTheSumAndCopiesIt();
    void unreadableFileShowsError();
    void escapeDuringALongSum();

private:
    QTemporaryDir FDir;
};

namespace {
// Runs the window for a file; Inside runs once it is up, and the window is closed afterwards.
void runWindow(const QString &File, int Kind, const std::function<void(TfChecksum *)> &Inside)
{
    auto *window = new TfChecksum(nullptr);
    QPointer<TfChecksum> alive(window);
    KVWhenModal([&](QWidget *W) {
        auto *w = qobject_cast<TfChecksum *>(W);
        QVERIFY(w);
        Inside(w);
        if (w->isVisible()) w->close();
    });
    window->Execute(File, Kind);
    // It frees itself once closed.
    KV_TRY_VERIFY(alive.isNull());
}
} // namespace

void tst_formChecksum::showsTheSumAndCopiesIt_data()
{
    QTest::addColumn<int>("Kind");
    QTest::addColumn<QString>("Caption");
    QTest::addColumn<QString>("Sum");
    QTest::newRow("crc") << int(ckCRC32) << "CRC"
                         << "352441C2";
    QTest::newRow("md5") << int(ckMD5) << "MD5"
                         << "900150983cd24fb0d6963f7d28e17f72";
    QTest::newRow("sha1") << int(ckSHA1) << "SHA1"
                          << "a9993e364706816aba3e25717850c26c9cd0d89d";
}

void tst_formChecksum::showsTheSumAndCopiesIt()
{
    QFETCH(int, Kind);
    QFETCH(QString, Caption);
    QFETCH(QString, Sum);
    const QString path = FDir.filePath(QStringLiteral("a file"));
    KVWriteTestFile(path, "abc");
    QApplication::clipboard()->clear();
    runWindow(path, Kind, [&](TfChecksum *W) {
        QCOMPARE(W->windowTitle(), Caption);
        KV_TRY_COMPARE(W->eChecksum->text(), Sum);
        QVERIFY(W->btnCopy->isEnabled());
        QVERIFY(!QApplication::overrideCursor());
        if (Kind == ckSHA1) KVSaveShotsAtRatios(W, QStringLiteral("checksum-sha1"));
        W->btnCopy->click();
        QCOMPARE(QApplication::clipboard()->text(), Sum);
    });
}

void tst_formChecksum::unreadableFileShowsError()
{
    // Neither a missing file nor a pipe gives a sum: the error text, and nothing to copy.
    const QString fifo = FDir.filePath(QStringLiteral("pipe"));
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    for (const QString &path : {FDir.filePath(QStringLiteral("missing")), fifo}) {
        runWindow(path, ckCRC32, [&](TfChecksum *W) {
            KV_TRY_COMPARE(W->eChecksum->text(), QStringLiteral("Error"));
            QVERIFY(!W->btnCopy->isEnabled());
            QVERIFY(!QApplication::overrideCursor());
        });
    }
}

void tst_formChecksum::escapeDuringALongSum()
{
    // A large sparse file takes seconds to read: Escape closes the window at once.
    const QString path = FDir.filePath(QStringLiteral("large"));
    const int fd = ::open(QFile::encodeName(path).constData(), O_CREAT | O_WRONLY, 0600);
    QVERIFY(fd >= 0);
    QCOMPARE(::ftruncate(fd, qint64(64) << 30), 0);
    ::close(fd);
    QPointer<TChecksumThread> thread;
    runWindow(path, ckSHA1, [&](TfChecksum *W) {
        QVERIFY(W->Thread);
        thread = W->Thread;
        QCOMPARE(W->eChecksum->text(), QStringLiteral("Calculating..."));
        QVERIFY(QApplication::overrideCursor());
        QTest::keyClick(W, Qt::Key_Escape);
        QVERIFY(!W->isVisible());
        // Closed with the sum asked to stop, not after it was done.
        QVERIFY(thread && thread->Terminated());
    });
    QVERIFY(!QApplication::overrideCursor());
    // The worker stops at its next block and goes by itself.
    KV_TRY_VERIFY(thread.isNull());
}

QTEST_MAIN(tst_formChecksum)
#include "tst_formChecksum.moc"
