#include "tools/rename/KVRenamePlan.h"

#include "controls/KVLabelMarkup.h"
#include "core/KVFileNameCheck.h"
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
#include <limits>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Korvabine {

namespace {

// Record lines: the header, "folder <device> <inode>" of the run's folder (records written before
// it was kept lack it), "item <old> <new>" per item, "at <index> <path>" for an entry that starts
// elsewhere than its old path, "begin" once the plan is whole, then per rename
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

// The entry Path names, looked up by its name in Folder when that is open.
bool entryExistsIn(int Folder, const QString &Path)
{
    if (Folder < 0) return entryExists(Path);
    struct stat st;
    return ::fstatat(Folder, KVEncodeName(KVFileNamePart(Path)).constData(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

// Locked by no running program: the lock is taken, and held for as long as Fd stays open.
bool lockFree(int Fd)
{
    return ::flock(Fd, LOCK_EX | LOCK_NB) == 0;
}

enum class TRead { Plan, NotBegun, Damaged };

// A path as a run names an entry: absolute, each part a name (no empty, "." or ".." part).
bool isPlainPath(const QString &Path)
{
    if (!Path.startsWith(u'/')) return false;
    for (const QStringView part : QStringView(Path).mid(1).split(u'/'))
        if (!KVIsValidName(part.toString())) return false;
    return true;
}

// An item renames one entry within the run's folder: the folder of the first item.
bool isRunItem(const TKVRenameMove &Move, const QList<TKVRenameMove> &Before)
{
    const QString folder = KVFolderPart(Move.Source);
    return isPlainPath(Move.Source) && isPlainPath(Move.Target) && KVFolderPart(Move.Target) == folder &&
           (Before.isEmpty() || KVFolderPart(Before.first().Source) == folder);
}

// Where a run may have left an item's entry: under its old or new path, a temporary name made from
// one of them, or one made from such a name (a resumed run parks an entry that waits under one).
bool isItemPlace(const TKVRenameMove &Move, const QString &Place)
{
    if (!isPlainPath(Place)) return false;
    for (QString at = Place; !at.isEmpty(); at = KVRenameTempBase(at))
        if (at == Move.Source || at == Move.Target || KVIsRenameTempOf(at, Move.Source) ||
            KVIsRenameTempOf(at, Move.Target))
            return true;
    return false;
}

// A number as the writer writes it (QByteArray::number of an unsigned value): decimal digits alone,
// without a sign, white space or a leading zero; false for anything else.
bool readWrittenNumber(const QByteArray &Field, quint64 &Value)
{
    if (Field.isEmpty() || (Field.size() > 1 && Field.front() == '0')) return false;
    quint64 value = 0;
    for (const char c : Field) {
        if (c < '0' || c > '9') return false;
        const quint64 digit = quint64(c - '0');
        if (value > (std::numeric_limits<quint64>::max() - digit) / 10) return false;
        value = value * 10 + digit;
    }
    Value = value;
    return true;
}

// The item an "at" or "go" line names; -1 when the field is no item's index.
int itemIndex(const QByteArray &Field, const TKVRenamePlan &Plan)
{
    quint64 i = 0;
    return readWrittenNumber(Field, i) && i < quint64(Plan.Where.size()) ? int(i) : -1;
}

// The lines of the plan, up to "begin": false for a line a writer never writes.
bool readPlanLine(const QList<QByteArray> &F, TKVRenamePlan &Plan, bool &Begun)
{
    const QByteArray &word = F.first();
    if (word == "folder" && F.size() == 3 && !Plan.FolderKnown && Plan.Moves.isEmpty()) {
        Plan.FolderKnown =
            readWrittenNumber(F[1], Plan.FolderDevice) && readWrittenNumber(F[2], Plan.FolderInode);
        return Plan.FolderKnown;
    }
    if (word == "item" && F.size() == 3) {
        const TKVRenameMove move{decodePath(F[1]), decodePath(F[2])};
        if (!isRunItem(move, Plan.Moves)) return false;
        Plan.Moves.append(move);
        Plan.Where.append(move.Source);
        return true;
    }
    if (word == "at" && F.size() == 3) {
        const int i = itemIndex(F[1], Plan);
        if (i < 0 || !isItemPlace(Plan.Moves.at(i), decodePath(F[2]))) return false;
        Plan.Where[i] = decodePath(F[2]);
        return true;
    }
    Begun = word == "begin" && F.size() == 1 && !Plan.Moves.isEmpty();
    return Begun;
}

// A rename the record announced without telling its outcome: the run was killed during it.
struct TCutRename
{
    int Index = -1;
    QString From;
    QString To;
};

// Reads a record from its open descriptor; Plan gets the moves and where each entry is now, but for
// the rename Cut, which settleCutRename tells. A record that names any place other than its items'
// names in their folder is damaged: a run writes none.
TRead readRecord(int Fd, TKVRenamePlan &Plan, TCutRename &Cut)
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
    // Per item, the places the record has put its entry at: each rename starts from one of them.
    QList<QStringList> places;
    for (qsizetype l = 1; l < lines.size(); ++l) {
        const QList<QByteArray> f = lines.at(l).split(' ');
        if (!begun) {
            if (!readPlanLine(f, Plan, begun)) return TRead::Damaged;
            if (begun)
                for (qsizetype i = 0; i < Plan.Moves.size(); ++i)
                    places.append({Plan.Moves.at(i).Source, Plan.Moves.at(i).Target, Plan.Where.at(i)});
            continue;
        }
        const QByteArray &word = f.first();
        if (word == "go" && f.size() == 4 && going < 0) {
            going = itemIndex(f[1], Plan);
            if (going < 0) return TRead::Damaged;
            goingFrom = decodePath(f[2]);
            goingTo = decodePath(f[3]);
            const TKVRenameMove &item = Plan.Moves.at(going);
            // A rename goes from where the entry was to one of its names or a temporary name of it.
            if (!places.at(going).contains(goingFrom) ||
                (goingTo != item.Source && goingTo != item.Target && !KVIsRenameTempOf(goingTo, goingFrom)))
                return TRead::Damaged;
            places[going].append(goingTo);
        } else if ((word == "ok" || word == "no") && f.size() == 1 && going >= 0) {
            if (word == "ok") Plan.Where[going] = goingTo;
            going = -1;
        } else {
            return TRead::Damaged;
        }
    }
    if (!begun) return TRead::NotBegun;
    Cut = {going, goingFrom, goingTo};
    Plan.Folder = KVFolderPart(Plan.Moves.first().Source);
    return TRead::Plan;
}

// Renames never replace, so the entry of a rename cut short is at its new name exactly when the
// old one is free and the new one taken; Folder is the run's folder, -1 when it cannot be reached
// (the entry is then taken to be where it was).
void settleCutRename(TKVRenamePlan &Plan, const TCutRename &Cut, int Folder)
{
    if (Cut.Index >= 0 && Folder >= 0 && !entryExistsIn(Folder, Cut.From) && entryExistsIn(Folder, Cut.To))
        Plan.Where[Cut.Index] = Cut.To;
}

enum class TReach { Reached, Changed, Failed };

// Opens the run's folder (O_PATH: renames through it need no right to read it) without following a
// link at any step from the root; -1 with errno set, ELOOP for a link on the way and ENOTDIR for
// anything else that is no folder.
int openWithoutLinks(const QString &Folder)
{
    int fd = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
    for (const QStringView part : QStringView(Folder).split(u'/', Qt::SkipEmptyParts)) {
        if (fd < 0) return -1;
        const QByteArray name = KVEncodeName(part.toString());
        const int next = ::openat(fd, name.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
        int err = next < 0 ? errno : 0;
        struct stat st;
        if (err == 0 && ::fstat(next, &st) != 0) err = errno;
        if (err == 0 && !S_ISDIR(st.st_mode)) err = S_ISLNK(st.st_mode) ? ELOOP : ENOTDIR;
        ::close(fd);
        fd = next;
        if (err != 0) {
            if (fd >= 0) ::close(fd);
            errno = err;
            return -1;
        }
    }
    return fd;
}

// Whether Folder holds the run's entries, each looked for where the record puts it (the rename cut
// short: at either end). Parked: the run left entries under temporary names, each is there under a
// name the record gives it, and one at least under its temporary name, whose random letters no
// other folder holds. Named: every entry is there under a name the record gives it.
struct THeld
{
    bool Parked = false;
    bool Named = false;
};
THeld heldEntries(int Folder, const TKVRenamePlan &Plan, const TCutRename &Cut)
{
    bool anyParked = false, parkedSeen = false, parkedHeld = true, allHeld = true;
    for (qsizetype i = 0; i < Plan.Moves.size(); ++i) {
        const TKVRenameMove &move = Plan.Moves.at(i);
        const QStringList places =
            i == Cut.Index ? QStringList{Cut.From, Cut.To} : QStringList{Plan.Where.at(i)};
        bool parked = false, held = false;
        for (const QString &place : places) {
            const bool temporary = place != move.Source && place != move.Target;
            const bool there = entryExistsIn(Folder, place);
            parked = parked || temporary;
            held = held || there;
            parkedSeen = parkedSeen || (temporary && there);
        }
        anyParked = anyParked || parked;
        parkedHeld = parkedHeld && (held || !parked);
        allHeld = allHeld && held;
    }
    return {anyParked && parkedSeen && parkedHeld, allHeld};
}

// The folder a record's run renamed in, as a descriptor in Fd: the path walked without following
// a link; or, when the record tells the folder's identity, the folder the path leads to when it is
// that one, so that a run in a folder reached through a link of the user's can still be resumed.
// A disk mounted again shows its folder under another identity (a new device number; new inode
// numbers where the file system makes them up at each mount): the folder at the path, reached
// without a link, is still the run's when it holds the run's parked entries, or, on another device
// and with none parked, the names the record expects. Changed when a link, another folder or
// something else has the folder's name now; Failed (with Error) when the path leads nowhere.
TReach reachRunFolder(const TKVRenamePlan &Plan, const TCutRename &Cut, TKVFd &Fd, quint32 &Error)
{
    const QByteArray path = KVEncodeName(Plan.Folder);
    Fd.Fd = Plan.FolderKnown ? ::open(path.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC)
                             : openWithoutLinks(Plan.Folder);
    if (Fd.Fd < 0) {
        const int err = errno;
        Error = KVErrnoToError(err);
        return err == ELOOP || err == ENOTDIR ? TReach::Changed : TReach::Failed;
    }
    struct stat st;
    if (::fstat(Fd.Fd, &st) != 0) {
        Error = KVErrnoToError(errno);
        return TReach::Failed;
    }
    if (!Plan.FolderKnown ||
        (quint64(st.st_dev) == Plan.FolderDevice && quint64(st.st_ino) == Plan.FolderInode))
        return TReach::Reached;
    TKVFd walked(openWithoutLinks(Plan.Folder));
    if (walked.Fd < 0 || ::fstat(walked.Fd, &st) != 0) return TReach::Changed;
    const THeld held = heldEntries(walked.Fd, Plan, Cut);
    // On the same device a folder without the parked entries is another one put in the run's
    // place; the names alone tell nothing there.
    if (!held.Parked && (quint64(st.st_dev) == Plan.FolderDevice || !held.Named)) return TReach::Changed;
    std::swap(Fd.Fd, walked.Fd);
    return TReach::Reached;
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
                                   const QStringList &Start, int RunFolder)
{
    const QByteArray folder = KVEncodeName(Folder);
    if (::mkdir(folder.constData(), 0700) != 0 && errno != EEXIST) return KVErrnoToError(errno);
    struct stat st;
    // Only a real folder: a link in its place could lead the records anywhere.
    if (::lstat(folder.constData(), &st) != 0) return KVErrnoToError(errno);
    if (!S_ISDIR(st.st_mode)) return KVError::PathNotFound;
    QByteArray text = QByteArray(Header) + '\n';
    // Which folder the run renames in, so that a resume never renames in another that took its path.
    if (!Moves.isEmpty()) {
        const TKVFd opened(RunFolder >= 0
                               ? -1
                               : ::open(KVEncodeName(KVFolderPart(Moves.first().Source)).constData(),
                                        O_PATH | O_DIRECTORY | O_CLOEXEC));
        struct stat run;
        if (::fstat(RunFolder >= 0 ? RunFolder : opened.Fd, &run) == 0)
            text += "folder " + QByteArray::number(quint64(run.st_dev)) + ' ' +
                    QByteArray::number(quint64(run.st_ino)) + '\n';
    }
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

void TKVRenamePlanWriter::End(const QStringList &Where, int RunFolder)
{
    if (FFd < 0) return;
    // An entry under neither of its names (a temporary one) keeps the record; one that is gone
    // altogether cannot be helped by it.
    bool settled = Where.size() == FMoves.size();
    for (qsizetype i = 0; settled && i < Where.size(); ++i) {
        const QString &at = Where.at(i);
        settled = at == FMoves.at(i).Source || at == FMoves.at(i).Target || !entryExistsIn(RunFolder, at);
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
        TCutRename cut;
        const TRead read = readRecord(fd.Fd, plan, cut);
        // Nothing moved before the plan was whole: there is nothing to finish or undo.
        if (read == TRead::NotBegun) ::unlink(KVEncodeName(path).constData());
        if (read != TRead::Plan) continue;
        TKVFd run(-1);
        quint32 err = 0;
        settleCutRename(plan, cut, reachRunFolder(plan, cut, run, err) == TReach::Reached ? run.Fd : -1);
        plans.append(plan);
    }
    return plans;
}

TKVResumedRename KVResumeRenamePlan(const TKVRenamePlan &Plan, bool Finish,
                                    const std::function<void(int Index)> &BeforeMove)
{
    TKVResumedRename result;
    const TKVFd old(openLocked(Plan.Path));
    TKVRenamePlan now;
    TCutRename cut;
    if (old.Fd < 0 || readRecord(old.Fd, now, cut) != TRead::Plan) {
        result.Error = KVError::SharingViolation;
        return result;
    }
    TKVFd folder(-1);
    quint32 unreached = 0;
    const TReach reach = reachRunFolder(now, cut, folder, unreached);
    // Another folder, or a link to one, under the run's path: its entries are not the run's. A
    // folder that cannot be reached (its disk out, a share not mounted) holds them out of reach.
    // Either way nothing moves and the record stays, for when the run's own folder is back.
    if (reach == TReach::Changed) {
        result.Error = KVError::FileChanged;
        return result;
    }
    if (reach == TReach::Failed) {
        result.Error = unreached != 0 ? unreached : KVError::PathNotFound;
        result.FolderUnreached = true;
        return result;
    }
    settleCutRename(now, cut, folder.Fd);
    QList<TKVRenameMove> moves;
    for (qsizetype i = 0; i < now.Moves.size(); ++i)
        moves.append({now.Where.at(i), Finish ? now.Moves.at(i).Target : now.Moves.at(i).Source});
    // The new record holds the same old and new paths and starts where the entries are.
    TKVRenamePlanWriter writer;
    result.Error = writer.Begin(KVFolderPart(Plan.Path), now.Moves, now.Where, folder.Fd);
    if (result.Error != 0) return result;
    ::unlink(KVEncodeName(Plan.Path).constData());
    result.Run = KVRenameAll(moves, BeforeMove, writer.Steps(), folder.Fd);
    writer.End(result.Run.Where, folder.Fd);
    return result;
}

quint32 KVForgetRenamePlan(const TKVRenamePlan &Plan)
{
    // Only while no running program holds it: a run that goes on still needs its record.
    const TKVFd held(openLocked(Plan.Path));
    if (held.Fd < 0) return KVError::SharingViolation;
    return ::unlink(KVEncodeName(Plan.Path).constData()) == 0 ? 0 : KVErrnoToError(errno);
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
                                 "it: every item gets its old name back.\nCancel asks again later.\n"
                                 "Forget leaves every item as it is now and never asks again.")),
        KVEscapeLabelText(Plan.Folder), done, items);
}

QString KVResumedRenameFailures(const TKVRenamePlan &Plan, const TKVResumedRename &Resumed)
{
    if (Resumed.FolderUnreached)
        return KVFormat(KVLoadStr(QStringLiteral("REN_RESUMEFOLDERUNREACHED"),
                                  QStringLiteral("The multi-rename in %s was not resumed: that folder cannot "
                                                 "be reached. Is its disk in?\n%s\n\nNothing was moved; the "
                                                 "run is offered again later.")),
                        KVEscapeLabelText(Plan.Folder),
                        KVEscapeLabelText(ErrorMessageText(Resumed.Error, false).trimmed()));
    if (Resumed.Error == KVError::FileChanged)
        return KVFormat(KVLoadStr(QStringLiteral("REN_RESUMEFOLDERCHANGED"),
                                  QStringLiteral("The multi-rename in %s was not resumed: that folder is no "
                                                 "longer the one the run renamed in (a link or another "
                                                 "folder has taken its name, or its disk is not in).\n\n"
                                                 "Nothing was moved; the run is offered again later.")),
                        KVEscapeLabelText(Plan.Folder));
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
