#include "core/KVAsker.h"
#include "operations/KVFileOperation.h"
#include "operations/formProgress.h"
#include "support/KVTestShots.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

using namespace Korvabine;

class tst_formProgress : public QObject
{
    Q_OBJECT
private slots:
    void closeRefusedUntilForced_data();
    void closeRefusedUntilForced();
    void applyShowsUpdates();
    void jobWindowCaptionsAndCancel_data();
    void jobWindowCaptionsAndCancel();
};

void tst_formProgress::closeRefusedUntilForced_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("title bar") << "close";
    QTest::newRow("escape") << "escape";
    QTest::newRow("cancel button") << "cancel";
}

void tst_formProgress::closeRefusedUntilForced()
{
    QFETCH(QString, how);
    TKVCancelToken token;
    TfProgress form;
    TKVShotOnFailure shot(&form);
    form.FCancelFlag = &token;
    form.Start("Copying...", "Preparing");
    if (how == "close")
        form.close();
    else if (how == "escape")
        QTest::keyClick(&form, Qt::Key_Escape);
    else
        form.btnCancel->click();
    QVERIFY(form.isVisible());
    QVERIFY(form.FCancelled);
    QVERIFY(token.IsCancelled());
    form.ForceClose();
    QVERIFY(!form.isVisible());
}

void tst_formProgress::applyShowsUpdates()
{
    TfProgress form;
    form.Start("Copying...", "Preparing for copying file/folder(s)");
    QCOMPARE(form.lCount->text(), QString());
    TKVProgressView view;
    view.From = "/src";
    view.To = "/dst";
    view.FileName = "a&b.txt";
    view.Count = "(7)";
    form.Apply(view);
    TKVProgressView bar;
    bar.Percent = 42;
    bar.Remaining = "1.5 MB";
    form.Apply(bar);
    QCOMPARE(form.lFileName->text(), QStringLiteral("a&b.txt"));
    QCOMPARE(form.lCount->text(), QStringLiteral("(7)"));
    QCOMPARE(form.lFrom->text(), QStringLiteral("/src"));
    QCOMPARE(form.ProgressBar1->value(), 42);
    QCOMPARE(form.lRemaining->text(), QStringLiteral("1.5 MB"));
    // A long file name is cut to the label.
    view.FileName = QString(400, 'w');
    form.Apply(view);
    QVERIFY(form.lFileName->text().endsWith(QChar(0x2026)));
    KVSaveShot(&form, "x1");
}

void tst_formProgress::jobWindowCaptionsAndCancel_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("options");
    QTest::addColumn<QString>("caption");
    QTest::newRow("copy") << int(otCopy) << 0 << "Copying...";
    QTest::newRow("move") << int(otMove) << 0 << "Moving...";
    QTest::newRow("shred") << int(otDelete) << int(ofShred) << "Deleting...";
    QTest::newRow("recycle") << int(otDelete) << int(ofRecycle) << "Sending to the RecycleBin...";
}

void tst_formProgress::jobWindowCaptionsAndCancel()
{
    QFETCH(int, type);
    QFETCH(int, options);
    QFETCH(QString, caption);
    QTemporaryDir dir;
    qputenv("XDG_DATA_HOME", QFile::encodeName(dir.path() + "/xdg"));
    QDir().mkpath(dir.path() + "/xdg");
    QFile f(dir.path() + "/big");
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(64 * 1024 * 1024, 'x'));
    f.close();
    QDir().mkpath(dir.path() + "/dest");
    TKVScriptedAsker asker;
    QPointer<TfProgress> window;
    {
        TKVFileOperation job(nullptr, nullptr);
        job.FOperationType = TKVOperationType(type);
        job.FOptions = options;
        job.FSrcList = {dir.path() + "/big"};
        job.FDestPath = dir.path() + "/dest";
        job.FAsker = &asker;
        // The window's close attempt is only a cancel request; the job ends and reports.
        job.OnProgressStep = [&](const TKVProgressView &) { job.SetCancel(true); };
        // Counted through the queue on this thread: a job that ends before the wait below starts
        // is still seen (a signal spy's wait would miss it and wait for a second end).
        int done = 0;
        QObject here;
        QObject::connect(
            &job, &TKVBaseOperation::OperationDone, &here, [&] { ++done; }, Qt::QueuedConnection);
        job.Run();
        window = job.Progress();
        QVERIFY(window);
        QCOMPARE(window->windowTitle(), caption);
        window->close();
        QVERIFY(window->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(done == 1, 60000);
        QVERIFY(job.GetResult(0) != 0);
        QVERIFY(window->isVisible());
    }
    // Freeing the job takes its window along.
    QVERIFY(window.isNull());
    QVERIFY(QFile::exists(dir.path() + "/big") || options == int(ofRecycle) || type == int(otMove));
}

QTEST_MAIN(tst_formProgress)
#include "tst_formProgress.moc"
