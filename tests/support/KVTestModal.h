#pragma once
// Answering modal windows: a test starts the code that opens one, and the answer runs from
// inside the window's own event loop.

#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>
#include <source_location>
#include <vector>

class QTimer;

// For the message of a test that closes a window nobody answered: its title and class, and all it
// says (a message box's text, informative and detailed text; the program's own box's summary and
// text; the labels and text views of any other window). With Picture, a picture of it is kept
// among the test's pictures (KVShotFolder), named after the row, and the answer names the file.
// Call it before the window closes.
QString KVDescribeWindow(QWidget *Window, bool Picture = true);
// Ends Window's event loop as its close box would, also when the window would rather stay.
void KVCloseWindow(QWidget *Window);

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
// for checking that code says nothing. When the row has failed by its end, it tells what each
// window said and keeps their pictures.
class TKVModalRecorder
{
public:
    TKVModalRecorder();
    ~TKVModalRecorder();
    TKVModalRecorder(const TKVModalRecorder &) = delete;
    TKVModalRecorder &operator=(const TKVModalRecorder &) = delete;

    QStringList Seen;

private:
    struct TClosed;
    std::unique_ptr<QTimer> FTimer;
    std::vector<TClosed> FClosed;
};
