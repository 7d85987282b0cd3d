/*
 * Changes the owner write bit and the timestamps of local entries, one at a time or over a whole
 * tree. changePath serves single entries through lstat and changeEntry. SetAttrRecursive opens the
 * root and hands it to TWalk, which reads each folder through its descriptor, stats every entry
 * without following links and recurses depth first, keeping the first error in Outcome.
 * KVChangeAttributes drives the dialog loop through the Steps callbacks and applies each answer
 * with KVApplyAttrChoice.
 */
#include "tools/attributes/KVSetAttributes.h"

#include "shell/KVShellUtils.h"

#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace Korvabine {

namespace {

struct timespec toTimespec(TKVFileTime Time)
{
    const qint64 sec = KVFileTime::ToUnixSeconds(Time);
    struct timespec ts
    {
    };
    ts.tv_sec = time_t(sec);
    // The nanoseconds are the part of Time left after the whole seconds, times 100, so Time counts
    // in 100-nanosecond units; a remainder of 5 gives 500 ns.
    ts.tv_nsec = long((Time - KVFileTime::FromUnix(sec)) * 100);
    return ts;
}

// chmod of the entry itself, never through a link: the C library checks the entry it opened.
int chmodNoFollow(int Dir, const char *Name, mode_t Mode)
{
    if (::fchmodat(Dir, Name, Mode, AT_SYMLINK_NOFOLLOW) == 0) return 0;
    if (errno != EOPNOTSUPP && errno != ENOTSUP) return errno;
    // Without /proc the library cannot check; a second look tells a link from a file.
    struct stat st;
    if (::fstatat(Dir, Name, &st, AT_SYMLINK_NOFOLLOW) != 0) return errno;
    // A link has no mode of its own to set, so it counts as done (0) rather than letting chmod
    // follow it to its target.
    if (S_ISLNK(st.st_mode)) return 0;
    return ::fchmodat(Dir, Name, Mode, 0) == 0 ? 0 : errno;
}

// Sets what is asked of one entry of Dir whose lstat record is St; 0 or an errno value.
int changeEntry(int Dir, const char *Name, const struct stat &St, const quint32 *Attributes,
                const TKVFileTime *Time)
{
    if (Attributes && !S_ISLNK(St.st_mode)) {
        const mode_t mode = mode_t(KVModeForAttributes(St.st_mode & 07777, *Attributes));
        // chmod runs only when the bits actually change, so an entry that already has the asked
        // mode costs no call and cannot fail here.
        if (mode != (St.st_mode & 07777)) {
            if (const int err = chmodNoFollow(Dir, Name, mode)) return err;
        }
    }
    if (Time) {
        // Access time and modification time both get the same value.
        const struct timespec ts[2] = {toTimespec(*Time), toTimespec(*Time)};
        if (::utimensat(Dir, Name, ts, AT_SYMLINK_NOFOLLOW) != 0) return errno;
    }
    return 0;
}

struct TWalk
{
    const quint32 *Attributes;
    const TKVFileTime *Time;
    bool Folders;
    // Device and inode of every folder on the current path from the root down; walk pushes before
    // recursing and pops after, so the list mirrors the recursion stack.
    std::vector<std::pair<dev_t, ino_t>> Parents;
    TKVAttrOutcome Outcome;

    // Records the error and its path and returns false so callers can write ok = fail(...); every
    // caller stops right after, so Outcome keeps the first error met.
    bool fail(quint32 Error, const QString &Path)
    {
        Outcome.Error = Error;
        Outcome.FailedPath = Path;
        return false;
    }

    // Takes ownership of Fd.
    bool walk(int Fd, const QString &Path, int Depth)
    {
        // On success fdopendir takes over Fd and closedir below closes it; on failure it is closed
        // by hand so the ownership promise still holds.
        DIR *dir = ::fdopendir(Fd);
        if (!dir) {
            const int err = errno;
            ::close(Fd);
            return fail(KVErrnoToError(err), Path);
        }
        bool ok = true;
        for (;;) {
            // errno is reset before each readdir because a null return means both the end of the
            // folder and an error, told apart only by errno.
            errno = 0;
            struct dirent *e = ::readdir(dir);
            if (!e) {
                if (errno != 0) ok = fail(KVErrnoToError(errno), Path);
                break;
            }
            const char *n = e->d_name;
            // Skips exactly "." and ".."; names such as ".hidden" or "..x" still pass.
            if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0))) continue;
            const QString path = Path + QLatin1Char('/') + KVDecodeName(n);
            struct stat st;
            // Each lookup is relative to the open folder's descriptor with the bare name, not to
            // the rebuilt path string, which is kept only for reporting.
            if (::fstatat(::dirfd(dir), n, &st, AT_SYMLINK_NOFOLLOW) != 0) {
                ok = fail(KVErrnoToError(errno), path);
                break;
            }
            if (S_ISDIR(st.st_mode)) {
                const auto id = std::make_pair(st.st_dev, st.st_ino);
                // A folder that is one of its own parents (a bind mount) has been handled already.
                if (std::find(Parents.begin(), Parents.end(), id) != Parents.end()) continue;
                // Depth counts levels below the root, which is 0. With the limit 256, a folder at
                // level 256 is still entered and one at level 257 fails.
                if (Depth + 1 > KVMaxAttrDepth) {
                    ok = fail(KVError::FilenameExcedRange, path);
                    break;
                }
                // O_NOFOLLOW makes the open fail if the entry has become a link since fstatat,
                // instead of opening the link's target.
                const int sub = ::openat(::dirfd(dir), n, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
                if (sub < 0) {
                    ok = fail(KVErrnoToError(errno), path);
                    break;
                }
                Parents.push_back(id);
                ok = walk(sub, path, Depth + 1);
                Parents.pop_back();
                if (!ok) break;
                // Sub-folders themselves are changed only with Folders, each after its whole
                // contents, using the stat record taken before the descent.
                if (Folders) {
                    if (const int err = changeEntry(::dirfd(dir), n, st, Attributes, Time)) {
                        ok = fail(KVErrnoToError(err), path);
                        break;
                    }
                }
                continue;
            }
            if (const int err = changeEntry(::dirfd(dir), n, st, Attributes, Time)) {
                ok = fail(KVErrnoToError(err), path);
                break;
            }
        }
        ::closedir(dir);
        return ok;
    }
};

quint32 changePath(const QString &Path, const quint32 *Attributes, const TKVFileTime *Time)
{
    struct stat st;
    const QByteArray name = KVEncodeName(Path);
    // An empty path is reported as ENOENT rather than handed to lstat.
    if (Path.isEmpty() || ::lstat(name.constData(), &st) != 0)
        return KVErrnoToError(Path.isEmpty() ? ENOENT : errno);
    return KVErrnoToError(changeEntry(AT_FDCWD, name.constData(), st, Attributes, Time));
}

} // namespace

quint32 KVModeForAttributes(quint32 Mode, quint32 Attributes)
{
    // Only S_IWUSR moves. Mode 0644 with ReadOnly gives 0444, and 0444 without it gives 0644;
    // group and other write bits stay as they are.
    return (Attributes & KVAttr::ReadOnly) ? (Mode & ~quint32(S_IWUSR)) : (Mode | S_IWUSR);
}

quint32 KVSetEntryAttributes(const QString &Path, quint32 Attributes)
{
    return changePath(Path, &Attributes, nullptr);
}

quint32 KVSetEntryTime(const QString &Path, TKVFileTime Time)
{
    return changePath(Path, nullptr, &Time);
}

TKVAttrOutcome SetAttrRecursive(const QString &Folder, const quint32 *Attributes, const TKVFileTime *Time,
                                bool Folders)
{
    // A null Attributes or Time pointer means that change is skipped for every entry of the walk.
    TWalk w{Attributes, Time, Folders, {}, {}};
    const int fd = ::open(KVEncodeName(Folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // An empty Folder becomes ENOENT. A descriptor that did open is closed here, since walk, which
    // would own it otherwise, is not reached.
    if (Folder.isEmpty() || fd < 0) {
        w.fail(KVErrnoToError(Folder.isEmpty() ? ENOENT : errno), Folder);
        if (fd >= 0) ::close(fd);
        return w.Outcome;
    }
    struct stat st;
    // The root itself goes into Parents, so a bind mount leading back to it is skipped like any
    // other parent.
    if (::fstat(fd, &st) == 0) w.Parents.emplace_back(st.st_dev, st.st_ino);
    QString base = Folder;
    // Trailing slashes are trimmed so children are joined with one slash: "/data//" becomes
    // "/data", and "/" becomes empty so children read "/name" rather than "//name".
    while (base.size() > 1 && base.endsWith(QLatin1Char('/')))
        base.chop(1);
    if (base == QLatin1String("/")) base.clear();
    w.walk(fd, base, 0);
    return w.Outcome;
}

TKVFileTime KVLocalToFileTime(const QDate &Date, const QTime &Time)
{
    return KVFileTime::FromDateTime(QDateTime(Date, Time, Qt::LocalTime));
}

TKVAttrOutcome KVApplyAttrChoice(const QString &Path, const TKVAttrChoice &Choice)
{
    TKVAttrOutcome outcome;
    // Only the first error is kept, so a later failing step does not hide the one met first.
    const auto keep = [&outcome, &Path](quint32 Error) {
        if (Error && outcome.Ok()) {
            outcome.Error = Error;
            outcome.FailedPath = Path;
        }
    };
    struct stat st;
    if (::lstat(KVEncodeName(Path).constData(), &st) != 0) {
        keep(KVErrnoToError(errno));
        return outcome;
    }
    if (S_ISDIR(st.st_mode)) {
        if (Choice.Recursive) {
            // Folders is false here, so sub-folders below keep their own attributes and times;
            // only the entries that are not folders change.
            outcome =
                SetAttrRecursive(Path, &Choice.Attributes, Choice.ChangeTime ? &Choice.Time : nullptr, false);
        }
        // The folder's own time is left as it is.
        if (Choice.ApplyToFolder) keep(KVSetEntryAttributes(Path, Choice.Attributes));
        return outcome;
    }
    // For a link, KVSetEntryAttributes returns 0 without changing anything, and the time step then
    // sets the link's own times.
    keep(KVSetEntryAttributes(Path, Choice.Attributes));
    if (Choice.ChangeTime) keep(KVSetEntryTime(Path, Choice.Time));
    return outcome;
}

int KVChangeAttributes(const QStringList &Paths, const TKVChangeAttrSteps &Steps)
{
    int failed = 0;
    TKVAttrChoice choice;
    // Before the first entry whose time can be read, the zero date-time of the dialog.
    QDateTime local(QDate(1899, 12, 30), QTime(0, 0));
    const int count = int(Paths.size());
    for (int i = 0; i < count; ++i) {
        const QString &path = Paths.at(i);
        quint32 attributes = 0;
        struct stat st;
        // A failed lstat leaves attributes at 0, and the entry is still offered to Ask.
        if (::lstat(KVEncodeName(path).constData(), &st) == 0)
            attributes = KVAttributesFromStat(st, QFileInfo(path).fileName());
        // Once an answer is All (12), choice is kept, and neither the time lookup nor Ask runs for
        // the remaining entries.
        if (choice.Result != 12) {
            pruvoShell::GetDirSystemTime(path, local);
            // Without Ask the default choice has Result 2, which is Cancel, so the loop ends at
            // the first entry.
            choice = Steps.Ask ? Steps.Ask(i, count, path, attributes, local) : TKVAttrChoice();
        }
        if (choice.Result == 2) break;
        TKVAttrOutcome outcome;
        // Skip (5) leaves outcome empty and Ok, so a skipped entry goes to Done like a changed
        // one.
        if (choice.Result == 1 || choice.Result == 12) outcome = KVApplyAttrChoice(path, choice);
        if (outcome.Ok()) {
            if (Steps.Done) Steps.Done(path);
        } else {
            ++failed;
            if (Steps.ReportError) Steps.ReportError(path, outcome);
        }
    }
    return failed;
}

} // namespace Korvabine
