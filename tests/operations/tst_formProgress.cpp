#include "core/KVAsker.h"
#include "operations/KVFileOperation.h"
#include "operations/formProgress.h"
#include "support/KVTestShots.h"
#include "support/KVTestWait.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <thread>

using namespace Korvabine;

class tst_formProgress : public QObject
{
    Q_OBJECT
private slots:
    void closeRefusedUntilForced_data();
    void closeRefusedUntilForced();
    void applyShowsUpdates();
    void windowSinkFollowsItsRun();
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

void tst_formProgress::windowSinkFollowsItsRun()
{
    TKVCancelToken token;
    QWidget owner;
    owner.setGeometry(100, 100, 800, 600);
    auto sink = std::make_unique<TKVProgressWindow>(&owner);
    TKVProgressStart start;
    start.Kind = TKVProgressKind::Archive;
    start.Caption = "Extracting...";
    start.Preparing = "Preparing";
    start.Token = &token;
    sink->Begin(start);
    QPointer<TfProgress> form = sink->Form();
    QVERIFY(form && form->isVisible());
    TKVShotOnFailure shot(form);
    QCOMPARE(form->windowTitle(), QStringLiteral("Extracting..."));
    QCOMPARE(form->lFileName->text(), QStringLiteral("Preparing"));
    // Centred over the window it was given.
    QVERIFY((form->geometry().center() - owner.frameGeometry().center()).manhattanLength() <= 4);

    // A worker reports as often as it likes without waiting; the window shows the latest state.
    std::thread worker([&] {
        for (int i = 0; i <= 1000; ++i) {
            TKVProgressView view;
            view.From = "/src";
            view.FileName = QString("f%1").arg(i);
            view.Percent = i / 10;
            sink->Update(view);
        }
    });
    worker.join();
    KV_TRY_COMPARE(form->lFileName->text(), QStringLiteral("f1000"));
    QCOMPARE(form->ProgressBar1->value(), 100);

    // A close attempt cancels the run and leaves the window up until the run ends.
    form->close();
    QVERIFY(form->isVisible());
    QVERIFY(token.IsCancelled());

    // The window goes with the end, and an update still queued then brings no window back.
    std::thread late([&] {
        TKVProgressView view;
        view.FileName = "late";
        sink->Update(view);
    });
    late.join();
    sink->End();
    QVERIFY(form.isNull());
    QCoreApplication::processEvents();
    QVERIFY(!sink->Form());

    // A sink freed with a show still queued: the show is dropped with it.
    sink->Begin(start);
    std::thread last([&] {
        TKVProgressView view;
        view.FileName = "queued";
        sink->Update(view);
    });
    last.join();
    sink.reset();
    QCoreApplication::processEvents();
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
    std::weak_ptr<IKVProgressSink> given;
    {
        TKVFileOperation job(nullptr, nullptr);
        auto sink = std::make_shared<TKVProgressWindow>();
        job.FProgress = sink;
        given = sink;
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
        sink.reset();
        window = static_cast<TKVProgressWindow *>(job.FProgress.get())->Form();
        QVERIFY(window);
        QCOMPARE(window->windowTitle(), caption);
        window->close();
        QVERIFY(window->isVisible());
        KV_TRY_VERIFY(done == 1);
        QVERIFY(job.GetResult(0) != 0);
        QVERIFY(window->isVisible());
    }
    // Freeing the job takes its window, and its share of the sink, along.
    QVERIFY(window.isNull());
    QVERIFY(given.expired());
    QVERIFY(QFile::exists(dir.path() + "/big") || options == int(ofRecycle) || type == int(otMove));
}

QTEST_MAIN(tst_formProgress)
#include "tst_formProgress.moc"
