/*
 * Helpers the main-window tests share. TMainFixture lays out two file folders, a user folder and a
 * private runtime folder in one temporary directory, and points XDG_RUNTIME_DIR at the runtime
 * folder while it lives. args turns those folders into the command-line switches that start and
 * startShown pass to the window. The other functions reach into a running window's panes, toolbar
 * and command hooks, and TWatchdog runs a thread that ends the whole process when a start hangs.
 */
#include "support/MainWindowFixture.h"

#include "commands/KVToolBar.h"
#include "panes/KorvabineView.h"
#include "panes/filelist/KVFileList.h"
#include "panes/filelist/KVFileListView.h"
#include "panes/sources/ListAdapter.h"
#include "panes/sources/SourceKinds.h"
#include "settings/KVSettingsFile.h"
#include "support/KVTestWait.h"
#include "support/KVTestWatchdog.h"

#include <QtTest>

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace KVMainTest {
QByteArray readAll(const QString &path)
{
    QFile f(path);
    // A readable placeholder instead of empty bytes, so that in a comparison a missing file
    // differs from an empty one.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void touch(const QString &path)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("x");
}

TMainFixture::TMainFixture()
{
    left = root.filePath("left");
    right = root.filePath("right");
    user = root.filePath("user");
    runtime = root.filePath("run");
    for (const QString &d : {left, right, user, runtime})
        QDir().mkpath(d);
    // The runtime folder is left readable, writable and searchable by its owner only, the mode the
    // XDG base directory rules ask of it.
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QDir().mkpath(left + "/sub");
    touch(left + "/a b.txt");
    touch(left + "/$(NAME).doc");
    touch(left + "/c.txt");
    touch(right + "/r.txt");
    oldRuntime = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
}
TMainFixture::~TMainFixture()
{
    // Puts back the value saved at construction.
    qputenv("XDG_RUNTIME_DIR", oldRuntime);
}

QStringList TMainFixture::args(const QStringList &more) const
{
    return QStringList{"korvabine", "/userdir:" + user, "/dir1:" + left, "/dir2:" + right} + more;
}
void TMainFixture::writeIni(const QString &lines) const
{
    // A settings file needs three lines to be read as UTF-16.
    QStringList l = ("[Window]\nleft=10\n" + lines).split('\n');
    QVERIFY(Korvabine::KVSaveUnicodeLines(user + "/korvabine.ini", l, nullptr));
}

TWatchdog::TWatchdog(int Seconds, const QString &What)
{
    const QByteArray what = What.toLocal8Bit();
    // The thread wakes every second. Processor time is counted from the thread's start, and
    // quietMs grows by a step whenever TKVTestMotion reports no movement and drops to 0 when it
    // does. Either limit ends the process with code 3 through _Exit, which runs no destructors or
    // exit handlers, so the hung main thread is never waited on.
    FThread = std::thread([this, Seconds, what] {
        const auto processorMs = [] {
            timespec used{};
            ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &used);
            return qint64(used.tv_sec) * 1000 + used.tv_nsec / 1000000;
        };
        const qint64 start = processorMs();
        TKVTestMotion motion;
        int quietMs = 0;
        constexpr int stepMs = 1000;
        std::unique_lock<std::mutex> lock(FLock);
        // wait_for releases the lock while it waits, and through the predicate it returns at once
        // when the dismissal came before the wait.
        while (!FDone.wait_for(lock, std::chrono::milliseconds(stepMs), [this] { return FDismissed; })) {
            // Work is measured in processor time, which a loaded machine does not stretch.
            const qint64 used = processorMs() - start;
            quietMs = motion.Moved() ? 0 : quietMs + stepMs;
            // With Seconds 5 the run goes on until 5000 ms of processor time are used, unless
            // quietMs reaches KVTestStallMs first.
            if (used < qint64(Seconds) * 1000 && quietMs < KVTestStallMs) continue;
            std::fprintf(stderr, "FAIL: %s did not end: %s\n", what.constData(),
                         quietMs >= KVTestStallMs ? "nothing moved for a minute"
                                                  : "it used more processor time than a start may");
            std::fflush(stderr);
            std::_Exit(3);
        }
    });
}

TWatchdog::~TWatchdog()
{
    {
        std::lock_guard<std::mutex> lock(FLock);
        // The flag is set under the lock so the waiting thread cannot miss it; joining before the
        // members go keeps the thread from touching a destroyed mutex.
        FDismissed = true;
    }
    FDone.notify_all();
    FThread.join();
}

std::unique_ptr<TfMain> start(const QStringList &args, QStringList *boxes)
{
    // The hook is set before the window is built, so reports made during start-up are caught; with
    // no Boxes they are dropped.
    TfMain::OnReport = [boxes](const QString &Text) {
        if (boxes) boxes->append(Text);
    };
    return std::make_unique<TfMain>(args);
}

std::unique_ptr<TfMain> startShown(const TMainFixture &fx, int width)
{
    auto w = start(fx.args());
    w->resize(width, 600);
    w->show();
    // Returning null destroys the window that did not show.
    if (!QTest::qWaitForWindowExposed(w.get(), KVTestStallMs)) return nullptr;
    return w;
}

TKorvabineView *pane(TfMain &w, int i)
{
    return w.GetViews(i);
}

bool showArchiveRoot(TKorvabineView *view, const QString &Archive)
{
    view->Adapter()->SetMode(amArchive);
    auto *source = dynamic_cast<IKVArchiveSource *>(view->Adapter()->ArchiveEnumerator());
    // False when the adapter's archive enumerator is not an archive source; then nothing is shown.
    if (!source) return false;
    source->SetArcFileName(Archive);
    // An empty path names the archive's root.
    view->Adapter()->SetPath(QString());
    return view->GetViewMode() == vmArchive;
}

QStringList selectedNames(TKorvabineView *view)
{
    QStringList names;
    const auto *files = view->ListView()->FileList();
    for (int i = 0; i < files->Count(); ++i)
        if (files->GetItems(i)->Selected()) names.append(files->GetItems(i)->GetFileName());
    names.sort();
    return names;
}

TKVToolButton *toolButton(TfMain &w, const QString &command)
{
    TKVToolBar &toolbar = *w.Skin().FToolBar;
    for (int i = 0; i < toolbar.GetCount(); ++i)
        if (TKVToolButton *b = toolbar.GetButtons(i); b && b->Info.Command == command) return b;
    return nullptr;
}

void selectNames(TKorvabineView *view, const QStringList &names)
{
    auto *list = view->ListView();
    for (const QString &n : names) {
        const int index = list->FileList()->Find(n);
        QVERIFY2(index >= 0, qPrintable(n));
        // Adds to the selection without clearing it, so names selected before stay selected.
        list->Select(index, true);
    }
}
void recordStarts(TfMain &w, QList<QStringList> &started)
{
    // Every start is reported as a success. started is captured by reference, so it must outlive
    // the window's use of the hook.
    w.Commands().StartProgram = [&started](const QString &p, const QStringList &a) {
        started.append(QStringList{p} + a);
        return true;
    };
}

} // namespace KVMainTest
