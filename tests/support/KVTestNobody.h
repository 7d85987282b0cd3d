#pragma once
// Work handed to the unprivileged user "nobody" by tests that run as root (root reads every folder,
// so only another user sees a refusal). That user reaches a folder only when every folder above it
// lets others search: a build tree inside a private folder does not, and such a test can only skip
// there.

#include "support/KVTestWork.h"

#include <QString>
#include <QStringList>

// Runs the work Name (KV_TEST_WORK) as that user in a fresh run of this program and returns its
// answer as a number; -1 when it could not become that user or did not answer.
int KVRunAsNobody(const char *Name, const QByteArrayList &Args = {});
// Why that user cannot enter every one of Paths (a folder, or the program it is to run): the first
// folder on the way that shuts it out, and how to run such a test. Empty when it can.
QString KVNobodyCannotReach(const QStringList &Paths);
