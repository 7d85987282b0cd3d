#pragma once
// Answering modal windows: a test starts the code that opens one, and the answer runs from
// inside the window's own event loop.

#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>
#include <source_location>

class QTimer;

// Runs Action on the next visible modal window other than Skip, from inside its event loop, once
// that window is the application's active window: a window is made active some time after it
// shows (later still on a busy machine), and until then its mnemonics and shortcuts take no keys
// and none of its widgets has the focus.
// Action is to close the window, or to start what closes it. A window that does not become active,
// or stays open after Action, fails the running row after KVTestStallMs (at once when the row has
// already failed) and is closed, as is every modal window that comes up later in that row, so that
// the test goes on; the failure names the window and the line that armed the answer. An answer
// armed in one row never acts in a later one.
void KVWhenModal(std::function<void(QWidget *)> Action, QWidget *Skip = nullptr,
                 std::source_location Where = std::source_location::current());

// While it lives, closes every modal window that comes up and keeps its title and object name;
// for checking that code says nothing.
class TKVModalRecorder
{
public:
    TKVModalRecorder();
    ~TKVModalRecorder();
    TKVModalRecorder(const TKVModalRecorder &) = delete;
    TKVModalRecorder &operator=(const TKVModalRecorder &) = delete;

    QStringList Seen;

private:
    std::unique_ptr<QTimer> FTimer;
};
