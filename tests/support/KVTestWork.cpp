#include "support/KVTestWork.h"

#include "support/KVTestGroup.h"
#include "support/KVTestWait.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>

#include <grp.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

namespace {

constexpr char kWorkFlag[] = "--work";
constexpr char kNobody[] = "nobody";
// Begins the line that carries the work's answer, so that what the program writes besides (the
// sanitizers, Qt's warnings) cannot pass for it.
constexpr char kAnswerMark[] = "\nkv-test-work-answer:";

// Filled by static initialisers, so built on first use.
std::map<std::string, TKVTestWork> &Works()
{
    static std::map<std::string, TKVTestWork> works;
    return works;
}

[[noreturn]] void Refuse(int Code, const char *What, const char *Detail)
{
    std::fprintf(stderr, "%s: %s\n", What, Detail);
    std::fflush(stderr);
    ::_exit(Code);
}

} // namespace

namespace KVTestWork {

bool Register(const char *Name, TKVTestWork Work)
{
    if (!Works().emplace(Name, Work).second) Refuse(2, "two works of the tests are named", Name);
    return true;
}

bool Asked(int argc, char **argv)
{
    return argc > 1 && std::strcmp(argv[1], kWorkFlag) == 0;
}

// argv: <program> --work <test> <work> <user> <each argument in hex>...
void Run(int argc, char **argv)
{
    if (argc < 5) Refuse(2, "usage", "<program> --work <test> <work> same|nobody [argument in hex]...");
    const auto found = Works().find(argv[3]);
    if (found == Works().end()) Refuse(2, "no work of the tests is named", argv[3]);
    // Taken on first, while the program runs nothing else; the environment and folder stay the
    // test's, as they did for a forked copy.
    if (std::strcmp(argv[4], kNobody) == 0 &&
        (::setgroups(0, nullptr) != 0 || ::setgid(kKVTestNobody) != 0 || ::setuid(kKVTestNobody) != 0))
        Refuse(3, "cannot become the unprivileged user", std::strerror(errno));
    QByteArrayList args;
    for (int i = 5; i < argc; ++i)
        args << QByteArray::fromHex(argv[i]);
    static int appArgc = 1;
    QCoreApplication app(appArgc, argv);
    QCoreApplication::setApplicationName(QString::fromUtf8(argv[2]));
    const QByteArray answer = found->second(args);
    std::fprintf(stdout, "%s%s\n", kAnswerMark, answer.toHex().constData());
    std::fflush(stdout);
    std::fflush(stderr);
    ::_exit(0);
}

} // namespace KVTestWork

TKVWorkDone KVRunWork(const char *Name, const QByteArrayList &Args, TKVWorkUser User)
{
    TKVWorkDone done;
    QStringList args{QString::fromLatin1(kWorkFlag), QString::fromUtf8(KVTestGroup::CurrentName()),
                     QString::fromLatin1(Name),
                     QString::fromLatin1(User == TKVWorkUser::Nobody ? kNobody : "same")};
    for (const QByteArray &arg : Args)
        args << QString::fromLatin1(arg.toHex());
    QProcess child;
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QFile::symLinkTarget(QStringLiteral("/proc/self/exe")), args);
    if (!KVWaitForProcess(child)) {
        child.kill();
        child.waitForFinished(-1);
    } else {
        done.Ended = child.exitStatus() == QProcess::NormalExit;
    }
    if (done.Ended) done.ExitCode = child.exitCode();
    const QByteArray output = child.readAll();
    done.Output = QString::fromLocal8Bit(output);
    const qsizetype mark = output.lastIndexOf(kAnswerMark);
    if (done.Ended && done.ExitCode == 0 && mark >= 0) {
        const qsizetype from = mark + qsizetype(sizeof kAnswerMark) - 1;
        done.Answered = true;
        done.Answer = QByteArray::fromHex(output.mid(from, output.indexOf('\n', from) - from));
    }
    return done;
}
