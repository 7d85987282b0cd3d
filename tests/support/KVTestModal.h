#pragma once
// Answering modal windows: a test starts the code that opens one, and the answer runs from
// inside the window's own event loop.

#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>

class QTimer;

// Runs Action on the next visible modal window other than Skip, from inside its event loop.
void KVWhenModal(std::function<void(QWidget *)> Action, QWidget *Skip = nullptr);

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
