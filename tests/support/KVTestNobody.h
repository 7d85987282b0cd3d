#pragma once
// Work handed to the unprivileged user "nobody" by tests that run as root (root reads every folder,
// so only another user sees a refusal). That user reaches a folder or program only when every folder
// above it lets others search: a build tree inside a private folder does not, and such a test can
// only skip there.

#include <QString>
#include <QStringList>

#include <functional>
#include <sys/types.h>

constexpr uid_t kKVTestNobody = 65534;

// Runs Fn in a child process as that user (its uid and gid, no further groups) and returns what it
// returns; -1 when the child could not become that user or did not end normally. Fn runs in a
// forked copy of this program, where only the calling thread lives on: it starts no threads.
int KVRunAsNobody(const std::function<int()> &Fn);
// Why that user cannot enter every one of Paths (a folder, or the program it is to run): the first
// folder on the way that shuts it out, and how to run such a test. Empty when it can.
QString KVNobodyCannotReach(const QStringList &Paths);
