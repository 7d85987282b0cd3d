#include "tools/rename/KVRenameMoves.h"

#include "core/KVFileNameCheck.h"
#include "operations/KVFileAt.h"
#include "operations/KVFileIO.h"
#include "shell/KVFileTypes.h"

#include <QHash>
#include <QRandomGenerator>
#include <QSet>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <vector>

namespace Korvabine {

namespace {

// A temporary name is the entry's name, the tag and random letters; or, when that would be too
// long for a name, the bare prefix and the letters.
constexpr QLatin1StringView TempTag(".kvrename-");
constexpr QLatin1StringView BareTempPrefix("kvrename-");
constexpr int TempLetters = 8;

QString randomLetters()
{
    QString r;
    auto *rng = QRandomGenerator::global();
    for (int i = 0; i < TempLetters; ++i)
        r += QChar(u'A' + rng->bounded(26));
    return r;
}

// Name ends in Prefix and TempLetters letters that randomLetters can give.
bool endsInTempLetters(QStringView Name, QLatin1StringView Prefix)
{
    if (Name.size() < Prefix.size() + TempLetters) return false;
    const QStringView letters = Name.right(TempLetters);
    if (!Name.chopped(TempLetters).endsWith(Prefix)) return false;
    for (const QChar c : letters)
        if (c < u'A' || c > u'Z') return false;
    return true;
}

// Every rename of a run goes through one of these, so that each can be told before and after.
using TMover = std::function<quint32(const QString &From, const QString &To)>;

// How a run reaches its entries: by whole path, or by name through its folder's descriptor, which
// stays the folder it was opened as whatever takes the folder's path meanwhile.
struct TEntries
{
    int Folder = -1;
    // Folders seen to ignore letter case in this run.
    mutable QSet<QString> FoldingCase;

    quint32 Move(const QString &From, const QString &To) const
    {
        if (Folder < 0) return KVMoveNoReplace(From, To);
        const QByteArray from = KVEncodeName(KVFileNamePart(From)), to = KVEncodeName(KVFileNamePart(To));
        return FileAt::renameNoReplaceAt(Folder, from.constData(), Folder, to.constData()) == 0
                   ? 0
                   : FileAt::renameError(Folder, from.constData(), Folder, to.constData());
    }
    // The folder of Path, opened anew.
    int OpenFolder(const QString &Path) const
    {
        return Folder < 0 ? FileAt::openFolderOf(Path)
                          : ::openat(Folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }
    // Target, another spelling of the name of Source in its folder, leads to Source itself: both
    // names are one entry, or the folder ignores case (a lookup finds Target although the folder
    // lists no entry of that very name, and lists Source), as the user-space drivers of FAT and
    // exFAT do while they number each spelling apart. Target is looked up again after the listing,
    // so one that came meanwhile is the other file it is.
    bool OtherSpelling(const QString &Target, const QString &Source) const
    {
        const QString folder = KVFolderPart(Source);
        const FileAt::TFd dir(OpenFolder(Source));
        if (dir.Fd < 0) return false;
        const QByteArray target = KVEncodeName(KVFileNamePart(Target)),
                         source = KVEncodeName(KVFileNamePart(Source));
        struct stat a, b;
        if (::fstatat(dir.Fd, target.constData(), &a, AT_SYMLINK_NOFOLLOW) != 0 ||
            ::fstatat(dir.Fd, source.constData(), &b, AT_SYMLINK_NOFOLLOW) != 0)
            return false;
        if ((a.st_dev == b.st_dev && a.st_ino == b.st_ino) || FoldingCase.contains(folder)) return true;
        bool targetListed = false, sourceListed = false;
        if (DIR *list = ::fdopendir(::openat(dir.Fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC))) {
            while (const dirent *e = ::readdir(list)) {
                targetListed = targetListed || target == e->d_name;
                sourceListed = sourceListed || source == e->d_name;
            }
            ::closedir(list);
        }
        if (targetListed || !sourceListed ||
            ::fstatat(dir.Fd, target.constData(), &a, AT_SYMLINK_NOFOLLOW) != 0)
            return false;
        FoldingCase.insert(folder);
        return true;
    }
};

// The times of an entry that goes through a temporary name, held by its descriptor: a drive that
// stamps the time of naming on it (fusefat) gets them back, as a rename in place keeps them.
class TKeptTimes
{
public:
    TKeptTimes(const TEntries &Entries, const QString &Path)
    {
        const FileAt::TFd dir(Entries.OpenFolder(Path));
        const QByteArray name = KVEncodeName(KVFileNamePart(Path));
        // Files and folders only: opening anything else may have effects of its own.
        if (dir.Fd < 0 || ::fstatat(dir.Fd, name.constData(), &FBefore, AT_SYMLINK_NOFOLLOW) != 0 ||
            !(S_ISREG(FBefore.st_mode) || S_ISDIR(FBefore.st_mode)))
            return;
        FFd.Fd = ::openat(dir.Fd, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    }
    void Restore() const
    {
        struct stat now;
        if (FFd.Fd < 0 || ::fstat(FFd.Fd, &now) != 0) return;
        if (now.st_mtim.tv_sec == FBefore.st_mtim.tv_sec && now.st_mtim.tv_nsec == FBefore.st_mtim.tv_nsec)
            return;
        const struct timespec times[2] = {FBefore.st_atim, FBefore.st_mtim};
        ::futimens(FFd.Fd, times);
    }

private:
    FileAt::TFd FFd{-1};
    struct stat FBefore = {};
};

// Moves Source to a fresh temporary name beside it; Temp gets that name on success.
quint32 moveToTemp(const QString &Source, QString &Temp, const TMover &Move)
{
    quint32 err = KVError::AlreadyExists;
    for (int tries = 0; tries < 20 && err == KVError::AlreadyExists; ++tries) {
        Temp = KVRenameTempPath(Source);
        err = Move(Source, Temp);
    }
    return err;
}

quint32 renameNoReplace(const QString &Source, const QString &Target, const TMover &Move,
                        const TEntries &Entries = {})
{
    const quint32 err = Move(Source, Target);
    if (err != KVError::AlreadyExists || Source == Target) return err;
    // A change of letter case alone, where the "existing" target is the source itself.
    if (KVFolderPart(Source) != KVFolderPart(Target) ||
        KVFileNamePart(Source).compare(KVFileNamePart(Target), Qt::CaseInsensitive) != 0 ||
        !Entries.OtherSpelling(Target, Source))
        return err;
    // Through a free temporary name, which never replaces whatever comes meanwhile.
    const TKeptTimes times(Entries, Source);
    QString temp;
    if (moveToTemp(Source, temp, Move) != 0) return err;
    const quint32 second = Move(temp, Target);
    if (second != 0) Move(temp, Source);
    times.Restore();
    return second;
}

} // namespace

QString KVRenameTempPath(const QString &Path)
{
    // The old name stays readable in it, so an entry left there by a killed run can be found.
    const QString name = KVFileNamePart(Path);
    const QString tagged = name + TempTag + randomLetters();
    const QString temp = KVIsValidName(tagged) ? tagged : QString(BareTempPrefix + randomLetters());
    return KVJoinPath(KVFolderPart(Path), temp);
}

bool KVIsRenameTempOf(const QString &Temp, const QString &Path)
{
    if (KVFolderPart(Temp) != KVFolderPart(Path)) return false;
    const QString name = KVFileNamePart(Temp);
    const QString base = KVFileNamePart(Path);
    if (KVIsValidName(QString(base + TempTag + QString(TempLetters, u'A'))))
        return name.size() == base.size() + TempTag.size() + TempLetters && name.startsWith(base) &&
               endsInTempLetters(name, TempTag);
    return name.size() == BareTempPrefix.size() + TempLetters && endsInTempLetters(name, BareTempPrefix);
}

QString KVRenameTempBase(const QString &Temp)
{
    const QString name = KVFileNamePart(Temp);
    if (name.size() <= TempTag.size() + TempLetters || !endsInTempLetters(name, TempTag)) return QString();
    return KVJoinPath(KVFolderPart(Temp), name.chopped(TempTag.size() + TempLetters));
}

quint32 KVRenameNoReplace(const QString &Source, const QString &Target)
{
    return renameNoReplace(Source, Target,
                           [](const QString &From, const QString &To) { return KVMoveNoReplace(From, To); });
}

TKVRenameRun KVRenameAll(const QList<TKVRenameMove> &Moves, const std::function<void(int Index)> &BeforeMove,
                         const TKVRenameSteps &Steps, int Folder)
{
    TEntries entries;
    entries.Folder = Folder;
    // The mover of move Index's entry.
    const auto mover = [&Steps, &entries](int Index) -> TMover {
        return [&Steps, &entries, Index](const QString &From, const QString &To) {
            if (Steps.Going)
                if (const quint32 refused = Steps.Going(Index, From, To); refused != 0) return refused;
            const quint32 err = entries.Move(From, To);
            if (Steps.Went) Steps.Went(err);
            return err;
        };
    };
    const int n = int(Moves.size());
    TKVRenameRun run;
    run.Results = QList<quint32>(n, 0);
    run.Where.reserve(n);
    for (const TKVRenameMove &m : Moves)
        run.Where.append(m.Source);

    // Which move holds a path as its source: a move into that path has to wait for it.
    QHash<QString, int> bySource;
    for (int i = 0; i < n; ++i)
        if (Moves[i].Source != Moves[i].Target && !bySource.contains(Moves[i].Source))
            bySource.insert(Moves[i].Source, i);
    auto next = [&](int i) {
        const int j = bySource.value(Moves[i].Target, -1);
        return j == i ? -1 : j;
    };

    enum TState : char { sNew, sWaiting, sDone };
    std::vector<TState> state(size_t(n), sNew);
    std::vector<int> stack;
    for (int first = 0; first < n; ++first) {
        if (state[size_t(first)] != sNew) continue;
        if (Moves[first].Source == Moves[first].Target) {
            if (BeforeMove) BeforeMove(first);
            state[size_t(first)] = sDone;
            continue;
        }
        // Follow the moves each one waits for, down to one that waits for none or for one done.
        stack.clear();
        int parked = -1; // the move of a circle that went to a temporary name first
        bool parkFailed = false;
        for (int i = first;;) {
            state[size_t(i)] = sWaiting;
            stack.push_back(i);
            const int j = next(i);
            if (j < 0 || state[size_t(j)] == sDone) break;
            if (state[size_t(j)] == sWaiting) {
                // A circle: its first move steps aside so that the others can go.
                parked = j;
                QString temp;
                const quint32 err = moveToTemp(Moves[j].Source, temp, mover(j));
                if (err == 0)
                    run.Where[j] = temp;
                else {
                    run.Results[j] = err;
                    parkFailed = true;
                }
                break;
            }
            i = j;
        }
        // Moves of the circle done so far, to undo should its parked move fail.
        std::vector<int> doneInCircle;
        bool inCircle = parked >= 0;
        while (!stack.empty()) {
            const int i = stack.back();
            stack.pop_back();
            state[size_t(i)] = sDone;
            if (BeforeMove) BeforeMove(i);
            if (i == parked) {
                inCircle = false;
                if (parkFailed) continue;
            }
            const quint32 err = renameNoReplace(run.Where[i], Moves[i].Target, mover(i), entries);
            if (err == 0) {
                run.Where[i] = Moves[i].Target;
                if (inCircle) doneInCircle.push_back(i);
                continue;
            }
            run.Results[i] = err;
            if (i != parked) continue;
            // The parked entry goes back to its old name; its place is held by the circle's moves
            // done before, which go back first, the last one done first.
            if (mover(i)(run.Where[i], Moves[i].Source) != 0) {
                for (auto it = doneInCircle.rbegin(); it != doneInCircle.rend(); ++it) {
                    if (mover(*it)(Moves[*it].Target, Moves[*it].Source) != 0) break;
                    run.Where[*it] = Moves[*it].Source;
                    run.Results[*it] = KVError::RequestAborted;
                }
                if (mover(i)(run.Where[i], Moves[i].Source) != 0) continue;
            }
            run.Where[i] = Moves[i].Source;
        }
    }
    return run;
}

} // namespace Korvabine
