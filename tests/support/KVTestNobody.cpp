#include "KVTestNobody.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

// The first of the folders given that the user running it cannot enter; their number when it
// enters them all.
KV_TEST_WORK(firstFolderShut)
{
    for (qsizetype i = 0; i < Args.size(); ++i)
        if (::access(Args[i].constData(), X_OK) != 0) return QByteArray::number(i);
    return QByteArray::number(Args.size());
}

int KVRunAsNobody(const char *Name, const QByteArrayList &Args)
{
    const TKVWorkDone done = KVRunWork(Name, Args, TKVWorkUser::Nobody);
    bool number = false;
    const int result = done.Answer.toInt(&number);
    if (done.Answered && number) return result;
    qWarning("the work %s as the unprivileged user gave no answer: %s", Name, qPrintable(done.Output));
    return -1;
}

QString KVNobodyCannotReach(const QStringList &Paths)
{
    // Each path with the folders above it, from the top down, so the first refusal names the folder
    // that shuts the user out.
    QByteArrayList way;
    for (const QString &path : Paths) {
        QStringList chain;
        for (QString at = QDir::cleanPath(QFileInfo(path).absoluteFilePath()); !chain.contains(at);
             at = QFileInfo(at).absolutePath())
            chain.prepend(at);
        for (const QString &at : chain)
            way << QFile::encodeName(at);
    }
    const int blocked = KVRunAsNobody("firstFolderShut", way);
    if (blocked == int(way.size())) return QString();
    const QString who = QStringLiteral("the unprivileged user (uid %1)").arg(kKVTestNobody);
    if (blocked < 0) return who + QStringLiteral(" cannot be taken on here (the tests need root for it)");
    return QStringLiteral("%1 cannot enter %2; run the tests from a folder that others may enter")
        .arg(who, QFile::decodeName(way[blocked]));
}
