/*
 * Reruns the current test function and data row as a child of the same test program, optionally
 * wrapped by unshare for a private mount namespace and by setpriv for the unprivileged user. The
 * parent hands the working folder over through an environment variable, which is also how InChild
 * and Folder recognise the child side. Run waits for the child and turns its merged output into an
 * exit code, a skip reason and whether the test program started. Start leaves the child running,
 * and Tell in the child pairs with WaitForLine in the parent to meet on a marker line.
 */
#include "KVTestChild.h"

#include "support/KVTestGroup.h"
#include "support/KVTestNobody.h"
#include "support/KVTestWait.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcessEnvironment>
#include <QRegularExpression>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace KVTestChild {

namespace {
// Its presence alone marks a process as the child; its value is the folder.
constexpr char kChildVar[] = "KV_TEST_CHILD_FOLDER";

std::unique_ptr<QProcess> makeChild(int Wrap, const QString &Folder)
{
    auto child = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kChildVar), Folder);
    if (Wrap & wNobody) {
        // Its own writable home and temporary folders; the parent's are root's.
        const QString own = Folder + QStringLiteral("/.child");
        for (const char *sub : {"tmp", "home", "runtime"})
            QDir().mkpath(own + QLatin1Char('/') + QLatin1String(sub));
        // XDG_RUNTIME_DIR gets owner-only mode 0700, as the XDG base directory rules ask of it.
        QFile::setPermissions(own + QStringLiteral("/runtime"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // Ownership is handed over after all three folders exist, so the whole .child tree goes to
        // the unprivileged user at once.
        GiveToNobody(own);
        env.insert(QStringLiteral("TMPDIR"), own + QStringLiteral("/tmp"));
        env.insert(QStringLiteral("HOME"), own + QStringLiteral("/home"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), own + QStringLiteral("/runtime"));
        // Config, data, cache and state all point at the same home, so nothing falls back to
        // root's folders.
        for (const char *var : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
            env.insert(QString::fromLatin1(var), own + QStringLiteral("/home"));
    }
    child->setProcessEnvironment(env);
    child->setProcessChannelMode(QProcess::MergedChannels);
    // Wrappers are prefixed in front of the program: with both flags the command is unshare
    // --mount --propagation private setpriv --reuid=… --regid=… --clear-groups <this program>
    // <group> <function>, so the namespace is made with the parent's rights before setpriv drops
    // them.
    QStringList args;
    if (Wrap & wMounts)
        args << QStringLiteral("unshare") << QStringLiteral("--mount") << QStringLiteral("--propagation")
             << QStringLiteral("private");
    if (Wrap & wNobody)
        args << QStringLiteral("setpriv") << QStringLiteral("--reuid=%1").arg(kKVTestNobody)
             << QStringLiteral("--regid=%1").arg(kKVTestNobody) << QStringLiteral("--clear-groups");
    // The data row goes after a colon, e.g. function "copies" with row "fat" becomes "copies:fat",
    // which QtTest takes as that one row.
    QString function = QString::fromLatin1(QTest::currentTestFunction());
    if (const char *tag = QTest::currentDataTag(); tag && *tag)
        function += QLatin1Char(':') + QString::fromUtf8(tag);
    args << QCoreApplication::applicationFilePath() << QString::fromUtf8(KVTestGroup::CurrentName())
         << function;
    // The first word of the list becomes the program, whichever wrapper came first.
    child->setProgram(args.takeFirst());
    child->setArguments(args);
    return child;
}
} // namespace

bool InChild()
{
    return qEnvironmentVariableIsSet(kChildVar);
}

QString Folder()
{
    return qEnvironmentVariable(kChildVar);
}

// Why the child cannot run here although the machine has what it takes; empty when it can.
QString cannotReach(int Wrap, const QString &Folder)
{
    // Without wNobody nothing is checked and the result is empty.
    if (!(Wrap & wNobody)) return QString();
    return KVNobodyCannotReach({QCoreApplication::applicationFilePath(), Folder + QStringLiteral("/.child")});
}

std::unique_ptr<QProcess> Start(int Wrap, const QString &Folder)
{
    // makeChild runs before the check because it creates .child and hands it to the unprivileged
    // user, and cannotReach tests that very folder.
    std::unique_ptr<QProcess> child = makeChild(Wrap, Folder);
    if (!cannotReach(Wrap, Folder).isEmpty()) return nullptr;
    child->start();
    // Null too when the process does not start within the stall time; Run then finds no skip
    // reason and leaves Started false.
    if (!child->waitForStarted(KVTestStallMs)) return nullptr;
    return child;
}

TOutcome Run(int Wrap, const QString &Folder)
{
    TOutcome outcome;
    std::unique_ptr<QProcess> child = Start(Wrap, Folder);
    if (!child) {
        outcome.SkipReason = cannotReach(Wrap, Folder);
        return outcome;
    }
    // A child still running has no exit code of its own: it fails, it does not pass.
    const bool ended = KVWaitForProcess(*child);
    // Read after the wait, so it holds everything the child printed up to its end or stall.
    outcome.Output = QString::fromLocal8Bit(child->readAll());
    // A crash, or a child still running, gives -1.
    outcome.ExitCode = ended && child->exitStatus() == QProcess::NormalExit ? child->exitCode() : -1;
    // A wrapper that cannot do its work (no namespaces here, no setpriv) fails before the test runs.
    outcome.Started = TestRan(outcome.Output);
    // Takes the reason from a QtTest skip line: "SKIP   : TFoo::Bar() no loop device" gives "no
    // loop device"; the multiline option lets the line sit anywhere in the output.
    const QRegularExpressionMatch skip =
        QRegularExpression(QStringLiteral("^SKIP\\s*:\\s*\\S+\\s+(.*)$"), QRegularExpression::MultilineOption)
            .match(outcome.Output);
    if (skip.hasMatch()) outcome.SkipReason = skip.captured(1).trimmed();
    return outcome;
}

bool WaitForLine(QProcess &Child, const QByteArray &Marker, QByteArray *Seen)
{
    QByteArray seen;
    const auto found = [&] {
        seen += Child.readAll();
        // The marker must stand between two newlines, as Tell writes it, so a marker that is only
        // part of a longer line does not count.
        return seen.contains('\n' + Marker + '\n');
    };
    KVWaitForProcess(Child, found);
    // Checked once more after the wait, which may end because the child exited, so its last output
    // is read before deciding.
    const bool told = found();
    if (Seen) *Seen = seen;
    return told;
}

bool TestRan(const QString &Output)
{
    // QtTest prints this header when a test program begins; a wrapper that fails earlier never
    // prints it.
    return Output.contains(QStringLiteral("Start testing of"));
}

void Tell(const QByteArray &Marker)
{
    std::fprintf(stdout, "\n%s\n", Marker.constData());
    // Flushed at once, since stdout into a pipe is block-buffered and the parent would otherwise
    // wait for a line still held here.
    std::fflush(stdout);
}

bool Mount(const QString &Source, const QString &Target, const QString &Type, const QString &Options,
           unsigned long Flags, QString *Reason)
{
    const QByteArray source = QFile::encodeName(Source), target = QFile::encodeName(Target),
                     type = Type.toLatin1(), options = Options.toLatin1();
    // An empty type or options string is passed as null, e.g. for a bind mount, where no type
    // applies.
    if (::mount(source.constData(), target.constData(), type.isEmpty() ? nullptr : type.constData(), Flags,
                options.isEmpty() ? nullptr : options.constData()) == 0)
        return true;
    if (Reason)
        *Reason = QStringLiteral("cannot mount %1 here: %2")
                      .arg(Target, QString::fromLocal8Bit(std::strerror(errno)));
    return false;
}

void GiveToNobody(const QString &Folder)
{
    // The way down to it through the test's own temporary folders (made private), for searching only.
    const QString temp = QDir::tempPath();
    // Walks from Folder's parent upwards while still under the temporary folder; size > 1 stops at
    // the root. For temp /tmp and Folder /tmp/a/b/.child it visits /tmp/a/b, /tmp/a and /tmp.
    for (QString up = QFileInfo(Folder).absolutePath(); up.startsWith(temp) && up.size() > 1;
         up = QFileInfo(up).absolutePath()) {
        struct stat st;
        const QByteArray native = QFile::encodeName(up);
        // Only folders that others cannot search get group and other search added; read rights
        // stay off and the other mode bits are kept.
        if (::stat(native.constData(), &st) == 0 && !(st.st_mode & S_IXOTH))
            ::chmod(native.constData(), (st.st_mode & 07777) | S_IXGRP | S_IXOTH);
    }
    ::chown(QFile::encodeName(Folder).constData(), kKVTestNobody, kKVTestNobody);
    // lchown changes links themselves rather than what they point to, so files outside the tree
    // keep their owner.
    QDirIterator it(Folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        ::lchown(QFile::encodeName(it.next()).constData(), kKVTestNobody, kKVTestNobody);
}

} // namespace KVTestChild
