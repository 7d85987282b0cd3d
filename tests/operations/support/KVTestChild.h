#pragma once
// Runs the current test function again in a child process of the same test program: inside a
// private mount namespace (where, as root, it may mount small file systems and bind mounts that
// vanish with it), as an unprivileged user, or to be killed mid-way. The parent prepares a folder,
// the child works in it, and the parent passes on the child's verdict.
//
//     if (!KVTestChild::InChild()) {
//         KV_VERIFY_CHILD(KVTestChild::Run(KVTestChild::wMounts, FDir.path()));
//         return;
//     }
//     ... the child's own checks, in KVTestChild::Folder() ...

#include <QProcess>
#include <QString>
#include <QtTest>

#include <memory>

namespace KVTestChild {

enum TWrap : int {
    wNone = 0,
    wMounts = 0x1, // unshare --mount --propagation private
    wNobody = 0x2, // setpriv to uid and gid 65534 without groups
};

// True in a child that Run started; Folder is what the parent handed over.
bool InChild();
QString Folder();

struct TOutcome
{
    bool Started = false; // the wrapper could run at all
    int ExitCode = -1;
    QString Output;
    QString SkipReason; // the child skipped itself, or the unprivileged user cannot reach it
};

// Runs the current test function and data row in a child and waits for its end.
TOutcome Run(int Wrap, const QString &Folder);
// Starts it and leaves it running (to be killed); null when it cannot start or reach its folder.
std::unique_ptr<QProcess> Start(int Wrap, const QString &Folder);
// Waits until the child writes Marker on a line of its output; false when the child ended first
// or stopped moving. Seen gets what it wrote.
bool WaitForLine(QProcess &Child, const QByteArray &Marker, QByteArray *Seen = nullptr);
// The child's output shows that its test program ran (the wrapper did not fail first).
bool TestRan(const QString &Output);
// Prints Marker on a line of its own, for the parent's WaitForLine.
void Tell(const QByteArray &Marker);

// Mounts in the child's own namespace; false with the reason when the machine does not allow it.
bool Mount(const QString &Source, const QString &Target, const QString &Type, const QString &Options,
           unsigned long Flags, QString *Reason);
// Gives a folder tree to the unprivileged user of wNobody and lets it reach Folder.
void GiveToNobody(const QString &Folder);

} // namespace KVTestChild

#define KV_VERIFY_CHILD(Call)                                                                                \
    do {                                                                                                     \
        const KVTestChild::TOutcome kvOutcome = (Call);                                                      \
        if (!kvOutcome.SkipReason.isEmpty()) QSKIP(qPrintable(kvOutcome.SkipReason));                        \
        if (!kvOutcome.Started) QSKIP("this machine cannot start the isolated child (unshare or setpriv)");  \
        QVERIFY2(kvOutcome.ExitCode == 0, qPrintable(kvOutcome.Output));                                     \
    } while (false)
