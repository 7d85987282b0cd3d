#pragma once
// Answering modal windows: a test starts the code that opens one, and the answer runs from
// inside the window's own event loop.

#include <QWidget>
#include <functional>

// Runs Action on the next visible modal window other than Skip, from inside its event loop.
void KVWhenModal(std::function<void(QWidget *)> Action, QWidget *Skip = nullptr);
