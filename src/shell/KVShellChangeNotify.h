#pragma once
// Watches one folder and tells its owner, on the interface thread, that something in it changed.
// A burst of changes is collected behind a restartable timer and reported once the folder has been
// quiet for Delay milliseconds (at most 20 restarts, so steady changes still get reported). The
// end of the folder itself (deleted, moved away, unmounted) is reported as a change too.

#include <QFlags>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

namespace Kvshellchangenotify {

// One bit each, in the order of the stored set.
enum TShellChangeFilter : quint8 {
    cfFileName = 0x01,
    cfFolderName = 0x02,
    cfAttributes = 0x04,
    cfSize = 0x08,
    cfLastWrite = 0x10,
    cfSecurity = 0x20,
};
Q_DECLARE_FLAGS(TShellChangeFilters, TShellChangeFilter)
Q_DECLARE_OPERATORS_FOR_FLAGS(TShellChangeFilters)

// The inotify events that carry the changes a filter asks for.
quint32 InotifyMaskOf(TShellChangeFilters Filter);

// The delay timer of a pending report. Tests drive the coalescing with a fake clock through it.
class TKVChangeTimer
{
public:
    virtual ~TKVChangeTimer() = default;
    // (Re)starts a single shot after Interval milliseconds.
    virtual void Start(int Interval) = 0;
    virtual void Stop() = 0;
    virtual bool IsActive() const = 0;
    std::function<void()> OnTimer;
};
using TKVChangeTimerFactory = std::function<std::unique_ptr<TKVChangeTimer>()>;
// A single-shot QTimer on the interface thread.
std::unique_ptr<TKVChangeTimer> CreateQtChangeTimer();

class TNotifyWatcher;

class TKVShellChangeNotify : public QObject
{
    Q_OBJECT
public:
    explicit TKVShellChangeNotify(QObject *Owner = nullptr);
    ~TKVShellChangeNotify() override;

    // A watcher exists (it may have ended on its own, e.g. when the folder was deleted).
    bool Active() const { return FThread != nullptr; }
    void SetActive(bool Value);
    QString Folder() const { return FFolder; }
    void SetFolder(const QString &Value);
    bool SubFolder() const { return FSubFolder; }
    void SetSubFolder(bool Value);
    TShellChangeFilters Filter() const { return FFilter; }
    void SetFilter(TShellChangeFilters Value);

    // Milliseconds of quiet before a report; read at each notification. Below 1: report at once.
    int Delay = 1500;
    // While set, SetActive does nothing (archive and remote folders are not watched).
    bool Locked = false;
    std::function<void(TKVShellChangeNotify *Sender)> OnChange;
    // Creates the delay timer; replaced by tests.
    TKVChangeTimerFactory TimerFactory = CreateQtChangeTimer;

    // A report is pending.
    bool GetCounting() const;
    // Fires a pending report now, else makes the next change report at once.
    void Trigger();
    // Drops a pending report.
    void Clear();

    // One batch of changes seen by the watcher (interface thread).
    void ThreadNotification();

protected:
    virtual void ResetThread(bool Value);
    virtual void Changed();
    void FreeThread();
    void Timer();

private:
    QString FFolder;
    bool FSubFolder = false;
    TShellChangeFilters FFilter = cfFileName | cfFolderName | cfSize;
    // Letting go of a watcher releases it: it frees itself once any report it is delivering
    // has returned, and delivers nothing more.
    struct TWatcherRelease
    {
        void operator()(TNotifyWatcher *Watcher) const;
    };
    std::unique_ptr<TNotifyWatcher, TWatcherRelease> FThread;
    std::unique_ptr<TKVChangeTimer> FTimer;
    int FRestartCount = 0;
    bool FTriggered = false;
};

} // namespace Kvshellchangenotify
