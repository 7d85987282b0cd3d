#include "KVTestNobody.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

int KVRunAsNobody(const std::function<int()> &Fn)
{
    int fds[2];
    if (::pipe(fds) != 0) return -1;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        int result = -1;
        if (::setgroups(0, nullptr) == 0 && ::setgid(kKVTestNobody) == 0 && ::setuid(kKVTestNobody) == 0)
            result = Fn();
        (void)!::write(fds[1], &result, sizeof result);
        ::_exit(0);
    }
    ::close(fds[1]);
    int result = -1;
    if (pid < 0 || ::read(fds[0], &result, sizeof result) != sizeof result) result = -1;
    ::close(fds[0]);
    int status = 0;
    if (pid > 0 && (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status))) result = -1;
    return result;
}

QString KVNobodyCannotReach(const QStringList &Paths)
{
    // Each path with the folders above it, from the top down, so the first refusal names the folder
    // that shuts the user out.
    std::vector<QByteArray> way;
    for (const QString &path : Paths) {
        QStringList chain;
        for (QString at = QDir::cleanPath(QFileInfo(path).absoluteFilePath()); !chain.contains(at);
             at = QFileInfo(at).absolutePath())
            chain.prepend(at);
        for (const QString &at : chain)
            way.push_back(QFile::encodeName(at));
    }
    const int blocked = KVRunAsNobody([&way] {
        for (size_t i = 0; i < way.size(); ++i)
            if (::access(way[i].constData(), X_OK) != 0) return int(i);
        return int(way.size());
    });
    if (blocked == int(way.size())) return QString();
    const QString who = QStringLiteral("the unprivileged user (uid %1)").arg(kKVTestNobody);
    if (blocked < 0) return who + QStringLiteral(" cannot be taken on here (the tests need root for it)");
    return QStringLiteral("%1 cannot enter %2; run the tests from a folder that others may enter")
        .arg(who, QFile::decodeName(way[size_t(blocked)]));
}
