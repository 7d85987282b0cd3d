#include "tools/rename/KVRenamePlan.h"

#include "controls/KVLabelMarkup.h"
#include "core/KVLangManager.h"
#include "core/formMsgBox.h"
#include "operations/KVFileIO.h"
#include "shell/KVFileTypes.h"
#include "tools/KVToolFileIO.h"

#include <QDateTime>
#include <QDir>
#include <QRandomGenerator>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Korvabine {

namespace {

// Record lines: the header, "item <old> <new>" per item, "at <index> <path>" for an entry that
// starts elsewhere than its old path, "begin" once the plan is whole, then per rename
// "go <index> <from> <to>" before it and "ok" or "no" after it. Paths are the system's bytes,
// percent-encoded, so that no name can break a line.
constexpr char Header[] = "KVRENAMEPLAN1";
constexpr qint64 MaxRecordSize = qint64(1) << 30;

QByteArray encodePath(const QString &Path)
{
    return KVEncodeName(Path).toPercentEncoding();
}

QString decodePath(const QByteArray &Field)
{
    return KVDecodeName(QByteArray::fromPercentEncoding(Field));
}

bool entryExists(const QString &Path)
{
    struct stat st;
    return ::lstat(KVEncodeName(Path).constData(), &st) == 0;
}

// Locked by no running program: the lock is taken, and held for as long as Fd stays open.
bool lockFree(int Fd)
{
    return ::flock(Fd, LOCK_EX | LOCK_NB) == 0;
}

enum class TRead { Plan, NotBegun, Damaged };

// Reads a record from its open descriptor; Plan gets the moves and where each entry is now.
TRead readRecord(int Fd, TKVRenamePlan &Plan)
{
    QByteArray bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::pread(Fd, buffer, sizeof buffer, off_t(bytes.size()));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 || bytes.size() + n > MaxRecordSize) return TRead::Damaged;
        if (n == 0) break;
        bytes.append(buffer, n);
    }
    // A line cut short by a kill is left out: its rename was never begun.
    const qsizetype end = bytes.lastIndexOf('\n');
    const QList<QByteArray> lines = end < 0 ? QList<QByteArray>() : bytes.left(end).split('\n');
    if (lines.isEmpty() || lines.first() != Header) return TRead::Damaged;
    bool begun = false;
    int going = -1;
    QString goingFrom, goingTo;
    for (qsizetype l = 1; l < lines.size(); ++l) {
        const QList<QByteArray> f = lines.at(l).split(' ');
        const QByteArray &word = f.first();
        if (!begun) {
            if (word == "item" && f.size() == 3) {
                Plan.Moves.append({decodePath(f[1]), decodePath(f[2])});
                Plan.Where.append(Plan.Moves.last().Source);
            } else if (word == "at" && f.size() == 3) {
                bool ok = false;
                const int i = f[1].toInt(&ok);
                if (!ok || i < 0 || i >= Plan.Where.size()) return TRead::Damaged;
                Plan.Where[i] = decodePath(f[2]);
            } else if (word == "begin" && f.size() == 1 && !Plan.Moves.isEmpty()) {
                begun = true;
            } else {
                return TRead::Damaged;
            }
            continue;
        }
        if (word == "go" && f.size() == 4 && going < 0) {
            bool ok = false;
            going = f[1].toInt(&ok);
            if (!ok || going < 0 || going >= Plan.Where.size()) return TRead::Damaged;
            goingFrom = decodePath(f[2]);
            goingTo = decodePath(f[3]);
        } else if ((word == "ok" || word == "no") && f.size() == 1 && going >= 0) {
            if (word == "ok") Plan.Where[going] = goingTo;
            going = -1;
        } else {
            return TRead::Damaged;
        }
    }
    if (!begun) return TRead::NotBegun;
    // The run was killed during its last rename: renames never replace, so the entry is at the
    // new path exactly when the old one is free and the new one taken.
    if (going >= 0 && !entryExists(goingFrom) && entryExists(goingTo)) Plan.Where[going] = goingTo;
    Plan.Folder = KVFolderPart(Plan.Moves.first().Source);
    return TRead::Plan;
}

// Opens a record and takes its lock; -1 when it is held by a running program or cannot be had.
int openLocked(const QString &Path)
{
    const int fd = ::open(KVEncodeName(Path).constData(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return -1;
    // A record removed or replaced between the open and the lock is no longer the one named.
    struct stat held, named;
    if (!lockFree(fd) || ::fstat(fd, &held) != 0 || ::lstat(KVEncodeName(Path).constData(), &named) != 0 ||
        held.st_dev != named.st_dev || held.st_ino != named.st_ino) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

QString KVRenamePlanFolder(const QString &UserDir)
{
    return UserDir.isEmpty() ? QString() : KVJoinPath(UserDir, QStringLiteral("renameplans"));
}

TKVRenamePlanWriter::~TKVRenamePlanWriter()
{
    if (FFd >= 0) ::close(FFd);
}

quint32 TKVRenamePlanWriter::Begin(const QString &Folder, const QList<TKVRenameMove> &Moves,
                                   const QStringList &Start)
{
    const QByteArray folder = KVEncodeName(Folder);
    if (::mkdir(folder.constData(), 0700) != 0 && errno != EEXIST) return KVErrnoToError(errno);
    struct stat st;
    // Only a real folder: a link in its place could lead the records anywhere.
    if (::lstat(folder.constData(), &st) != 0) return KVErrnoToError(errno);
    if (!S_ISDIR(st.st_mode)) return KVError::PathNotFound;
    QByteArray text = QByteArray(Header) + '\n';
    for (const TKVRenameMove &m : Moves)
        text += "item " + encodePath(m.Source) + ' ' + encodePath(m.Target) + '\n';
    for (qsizetype i = 0; i < Start.size() && i < Moves.size(); ++i)
        if (Start.at(i) != Moves.at(i).Source)
            text += "at " + QByteArray::number(i) + ' ' + encodePath(Start.at(i)) + '\n';
    text += "begin\n";

    // Named by the time, so that the records of cut-short runs are offered oldest first.
    int fd = -1;
    QString path;
    for (int tries = 0; fd < 0 && tries < 20; ++tries) {
        path = KVJoinPath(Folder, QStringLiteral("%1-%2.plan")
                                      .arg(QDateTime::currentMSecsSinceEpoch(), 16, 10, QLatin1Char('0'))
                                      .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0')));
        fd = ::open(KVEncodeName(path).constData(),
                    O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST) return KVErrnoToError(errno);
    }
    if (fd < 0) return KVError::AlreadyExists;
    quint32 err = lockFree(fd) ? 0 : KVErrnoToError(errno);
    if (err == 0) err = KVWriteAll(fd, text.constData(), text.size());
    // On the disk, name and all, before the first move.
    if (err == 0 && ::fsync(fd) != 0) err = KVErrnoToError(errno);
    if (err == 0) {
        const TKVFd dir(::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (dir.Fd < 0 || ::fsync(dir.Fd) != 0) err = KVErrnoToError(errno);
    }
    if (err != 0) {
        ::unlink(KVEncodeName(path).constData());
        ::close(fd);
        return err;
    }
    FFd = fd;
    FPath = path;
    FMoves = Moves;
    FBroken = 0;
    return 0;
}

quint32 TKVRenamePlanWriter::Write(const QByteArray &Line)
{
    if (FBroken == 0) FBroken = KVWriteAll(FFd, Line.constData(), Line.size());
    return FBroken;
}

TKVRenameSteps TKVRenamePlanWriter::Steps()
{
    TKVRenameSteps steps;
    if (FFd < 0) return steps;
    steps.Going = [this](int Index, const QString &From, const QString &To) {
        return Write("go " + QByteArray::number(Index) + ' ' + encodePath(From) + ' ' + encodePath(To) +
                     '\n');
    };
    steps.Went = [this](quint32 Error) {
        Write(Error == 0 ? QByteArrayLiteral("ok\n") : QByteArrayLiteral("no\n"));
    };
    return steps;
}

void TKVRenamePlanWriter::End(const QStringList &Where)
{
    if (FFd < 0) return;
    // An entry under neither of its names (a temporary one) keeps the record; one that is gone
    // altogether cannot be helped by it.
    bool settled = Where.size() == FMoves.size();
    for (qsizetype i = 0; settled && i < Where.size(); ++i) {
        const QString &at = Where.at(i);
        settled = at == FMoves.at(i).Source || at == FMoves.at(i).Target || !entryExists(at);
    }
    if (settled) ::unlink(KVEncodeName(FPath).constData());
    ::close(FFd);
    FFd = -1;
}

QList<TKVRenamePlan> KVUnfinishedRenamePlans(const QString &Folder)
{
    QList<TKVRenamePlan> plans;
    if (Folder.isEmpty()) return plans;
    const QStringList names = QDir(Folder).entryList({QStringLiteral("*.plan")},
                                                     QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QString &name : names) {
        const QString path = KVJoinPath(Folder, name);
        const TKVFd fd(openLocked(path));
        if (fd.Fd < 0) continue;
        TKVRenamePlan plan;
        plan.Path = path;
        const TRead read = readRecord(fd.Fd, plan);
        // Nothing moved before the plan was whole: there is nothing to finish or undo.
        if (read == TRead::NotBegun) ::unlink(KVEncodeName(path).constData());
        if (read == TRead::Plan) plans.append(plan);
    }
    return plans;
}

TKVResumedRename KVResumeRenamePlan(const TKVRenamePlan &Plan, bool Finish,
                                    const std::function<void(int Index)> &BeforeMove)
{
    TKVResumedRename result;
    const TKVFd old(openLocked(Plan.Path));
    TKVRenamePlan now;
    if (old.Fd < 0 || readRecord(old.Fd, now) != TRead::Plan) {
        result.Error = KVError::SharingViolation;
        return result;
    }
    QList<TKVRenameMove> moves;
    for (qsizetype i = 0; i < now.Moves.size(); ++i)
        moves.append({now.Where.at(i), Finish ? now.Moves.at(i).Target : now.Moves.at(i).Source});
    // The new record holds the same old and new paths and starts where the entries are.
    TKVRenamePlanWriter writer;
    result.Error = writer.Begin(KVFolderPart(Plan.Path), now.Moves, now.Where);
    if (result.Error != 0) return result;
    ::unlink(KVEncodeName(Plan.Path).constData());
    result.Run = KVRenameAll(moves, BeforeMove, writer.Steps());
    writer.End(result.Run.Where);
    return result;
}

QString KVRenamePlanQuestion(const TKVRenamePlan &Plan)
{
    int items = 0, done = 0;
    for (qsizetype i = 0; i < Plan.Moves.size(); ++i) {
        if (Plan.Moves.at(i).Source == Plan.Moves.at(i).Target) continue;
        ++items;
        if (Plan.Where.value(i) == Plan.Moves.at(i).Target) ++done;
    }
    return KVFormat(
        KVLoadStr(QStringLiteral("MSG_RENAMEPLAN"),
                  QStringLiteral("A multi-rename in %s was cut short: %d of %d items have their new "
                                 "name.\n\nYes finishes it: every item gets its new name.\nNo undoes "
                                 "it: every item gets its old name back.\nCancel asks again later.")),
        KVEscapeLabelText(Plan.Folder), done, items);
}

QString KVResumedRenameFailures(const TKVRenamePlan &Plan, const TKVResumedRename &Resumed)
{
    if (Resumed.Error != 0) return ErrorMessageText(Resumed.Error, false).trimmed();
    QStringList lines;
    for (qsizetype i = 0; i < Resumed.Run.Results.size() && i < Plan.Moves.size(); ++i) {
        if (Resumed.Run.Results.at(i) == 0) continue;
        lines.append(KVEscapeLabelText(KVFileNamePart(Plan.Moves.at(i).Source) + QStringLiteral(" -> ") +
                                       KVFileNamePart(Plan.Moves.at(i).Target) + QStringLiteral(": ") +
                                       ErrorMessageText(Resumed.Run.Results.at(i), false).trimmed() +
                                       QStringLiteral(" (") + Resumed.Run.Where.value(i) + QLatin1Char(')')));
    }
    if (lines.isEmpty()) return QString();
    return KVFormat(KVLoadStr(QStringLiteral("REN_RESUMEFAILED"),
                              QStringLiteral("%d of %d items could not be moved:")),
                    int(lines.size()), int(Plan.Moves.size())) +
           QLatin1Char('\n') + lines.join(QLatin1Char('\n'));
}

QStringList KVResumedRenamePaths(const TKVRenamePlan &Plan, const TKVResumedRename &Resumed)
{
    QStringList paths;
    for (qsizetype i = 0; i < Plan.Moves.size(); ++i) {
        const QString at = Resumed.Run.Where.value(i);
        paths.append(at == Plan.Moves.at(i).Target ? at : Plan.Moves.at(i).Source);
    }
    return paths;
}

} // namespace Korvabine
