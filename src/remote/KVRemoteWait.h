#pragma once
// Keeps the window alive while a remote call waits for the server on the interface thread. Between
// the client's short waits it lets the pending events run, shows a bar with a Cancel button at the
// foot of the pane after a moment, and gives the wait up on Cancel or Escape. Meanwhile other mouse
// and key input is dropped, and closing a window cancels the wait instead, so nothing can reach the
// connection in the middle of the call. A dialog the call itself opens (a host key question) is
// served as usual.

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>

class QWidget;

class TKVRemoteWait : public QObject
{
public:
    // Owner: a widget of the pane the bar shows in (none: no bar, Escape still cancels).
    explicit TKVRemoteWait(QWidget *Owner);
    ~TKVRemoteWait() override;
    TKVRemoteWait(const TKVRemoteWait &) = delete;
    TKVRemoteWait &operator=(const TKVRemoteWait &) = delete;

    // Runs the pending events; false once the user asked to stop.
    bool Poll();
    void Cancel();
    bool Cancelled() const { return FCancelled; }

    // How long a wait runs before the bar shows.
    static constexpr int BarDelayMs = 400;

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    void ShowBar();
    bool InsideBar(QObject *Object) const;

    QPointer<QWidget> FOwner;
    QPointer<QWidget> FBar;
    QElapsedTimer FClock;
    bool FCancelled = false;
    bool FFiltering = false;
};
