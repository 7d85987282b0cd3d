#pragma once
// A piece of work run in a forked copy of the test program, for work that is to be cut short as a
// killed program would be: the work ends the copy itself with _exit at the point to test.

#include <functional>

// Runs Fn in the copy (only the calling thread lives on there; it starts no threads) and waits for
// the copy's end; its exit code, or -1 when it did not end normally. A Fn that returns ends it with 0.
int KVRunForked(const std::function<void()> &Fn);
