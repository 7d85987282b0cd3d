#pragma once
// Work a test hands to another process, or to another user, runs in a fresh run of the test
// program started for it ("kvtests_shell --work tst_KVTrash moveToTrash <arguments>": fork, then
// exec), never in a forked copy of the test program: such a copy has only the thread that forked,
// and every lock another thread held at that moment (the sanitizer's allocator, Qt's, stdio's)
// stays held there for ever.
//
//   KV_TEST_WORK(fileSizeOf)               // at namespace level in the test's own file
//   {
//       return QByteArray::number(QFileInfo(QFile::decodeName(Args.value(0))).size());
//   }
//   ...
//   const TKVWorkDone done = KVRunWork("fileSizeOf", {QFile::encodeName(path)});
//   QVERIFY2(done.Answered, qPrintable(done.Output));
//   QCOMPARE(done.Answer, QByteArray("4"));
//
// The work gets its arguments byte for byte (names need not be UTF-8), the test's environment and
// folder, and a QCoreApplication named after the test; nothing else of the test lives there, so
// what it needs (hooks, overrides, records folders) it sets up itself. Its program ends as soon as
// it returns, with no exit checks, as one that calls ::_exit; a work that is to be cut short as a
// killed program is calls ::_exit itself at the point to test, and its exit code is told.

#include <QByteArray>
#include <QByteArrayList>
#include <QString>

#include <sys/types.h>

using TKVTestWork = QByteArray (*)(const QByteArrayList &Args);

// Who runs the work: the test's own user, or the unprivileged user "nobody" (uid and gid 65534, no
// further groups), which only a test that runs as root can hand work to.
enum class TKVWorkUser { Same, Nobody };

constexpr uid_t kKVTestNobody = 65534;

struct TKVWorkDone
{
    bool Ended = false;    // it started and ended by itself
    int ExitCode = -1;     // its exit code when it ended so
    bool Answered = false; // the work returned (and gave Answer)
    QByteArray Answer;
    QString Output; // all the program wrote, for a failure message
};

namespace KVTestWork {
// Registers Work under Name (KV_TEST_WORK does). Returns true.
bool Register(const char *Name, TKVTestWork Work);
// True when the program was started for a work: main() then hands over to Run.
bool Asked(int argc, char **argv);
// Runs the work the command line names and ends the program.
[[noreturn]] void Run(int argc, char **argv);
} // namespace KVTestWork

// Runs the work Name in a fresh run of this program as User and waits while it moves until it
// ends. A work that stops moving (no output, no processor time) for the hang bound is killed.
TKVWorkDone KVRunWork(const char *Name, const QByteArrayList &Args = {},
                      TKVWorkUser User = TKVWorkUser::Same);

#define KV_TEST_WORK(Name)                                                                                   \
    static QByteArray kvTestWork_##Name(const QByteArrayList &Args);                                         \
    [[maybe_unused]] static const bool kvTestWorkRegistered_##Name =                                         \
        KVTestWork::Register(#Name, &kvTestWork_##Name);                                                     \
    static QByteArray kvTestWork_##Name([[maybe_unused]] const QByteArrayList &Args)
