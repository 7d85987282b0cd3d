#include "shell/KVShellUtils.h"

#include "shell/KVCrc32.h"
#include "shell/KVDesktopApps.h"
#include "shell/KVDriveList.h"
#include "shell/KVDropSource.h"
#include "shell/KVFolderWalk.h"
#include "shell/KVRenameAt.h"
#include "shell/KVTextUtils.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QPointer>
#include <QProcess>
#include <QRandomGenerator>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace pruvoShell {

namespace {

QByteArray enc(const QString &Path)
{
    return KVEncodeName(Path);
}

TKVFileTime mtimeOf(const struct stat &St)
{
    return KVFileTime::FromUnix(St.st_mtim.tv_sec, St.st_mtim.tv_nsec);
}

// Opens an existing entry for reading the way a file is opened: folders refuse, FIFOs do not block.
int openForRead(const QString &Path, struct stat &St)
{
    const int fd = ::open(enc(Path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return -1;
    if (::fstat(fd, &St) != 0 || S_ISDIR(St.st_mode)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Never by opening: a file the user may not read still has a time.
bool readMTime(const QString &Path, TKVFileTime &Time)
{
    struct stat st;
    if (::lstat(enc(Path).constData(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
    Time = mtimeOf(st);
    return true;
}

QDateTime toLocal(TKVFileTime Time)
{
    return KVFileTime::ToDateTime(Time).toLocalTime();
}

// --- folder walk ---

struct TScanTotals
{
    qint64 Count = 0;
    qint64 Size = 0;
    bool WantSize = true;
    bool Complete = true; // cleared when a level was left out for depth or descriptors
    const std::function<bool()> *Continue = nullptr; // false stops the walk
    bool Stopped = false;
};

// One folder of a walk: its own entries are counted when it is opened, its sub-folders wait.
struct TScanFrame
{
    int Fd = -1; // -1 while let go to stay within the walk's descriptors
    dev_t Device = 0;
    ino_t Inode = 0;
    std::vector<std::string> SubFolders;
    size_t Next = 0;
};

// Counts the entries of the folder open as Fd and keeps the names of its sub-folders.
bool readScanFrame(int Fd, TScanFrame &Frame, TScanTotals &Totals)
{
    struct stat self;
    if (::fstat(Fd, &self) != 0) return false;
    Frame.Fd = Fd;
    Frame.Device = self.st_dev;
    Frame.Inode = self.st_ino;
    // The walk keeps Fd for opening sub-folders and climbing back; the listing reads a copy.
    const int listFd = ::dup(Fd);
    DIR *dir = listFd >= 0 ? ::fdopendir(listFd) : nullptr;
    if (!dir) {
        if (listFd >= 0) ::close(listFd);
        return true;
    }
    unsigned seen = 0;
    while (struct dirent *e = ::readdir(dir)) {
        if (Totals.Continue && (++seen & 255) == 0 && !(*Totals.Continue)()) Totals.Stopped = true;
        if (Totals.Stopped) break;
        const char *n = e->d_name;
        if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0))) continue;
        unsigned char type = e->d_type;
        struct stat st;
        bool haveStat = false;
        if (type == DT_UNKNOWN || (type != DT_DIR && Totals.WantSize)) {
            if (::fstatat(Fd, n, &st, AT_SYMLINK_NOFOLLOW) != 0) continue; // vanished meanwhile
            haveStat = true;
            type = S_ISDIR(st.st_mode) ? DT_DIR : DT_REG;
        }
        if (type == DT_DIR) {
            Frame.SubFolders.emplace_back(n);
            continue;
        }
        ++Totals.Count;
        if (haveStat) Totals.Size += st.st_size;
    }
    ::closedir(dir);
    return true;
}

// Depth-first over an explicit stack, so no depth costs a stack frame. Sub-folders are opened
// relative to their parent with O_NOFOLLOW: a link to a folder is counted as an entry and never
// entered, and nothing depends on the current folder. Only the deepest KVScanOpenFolders folders
// keep their descriptors; a folder that let its own go is found again through its child's "..",
// checked to be the same folder.
bool scanFolder(const QString &Folder, TScanTotals &Totals)
{
    if (Folder.isEmpty()) return false;
    const int top = ::open(enc(Folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (top < 0) return false;
    std::vector<TScanFrame> stack(1);
    if (!readScanFrame(top, stack.back(), Totals)) {
        ::close(top);
        return false;
    }
    int open = 1;
    size_t firstOpen = 0; // the open frames are the top of the stack, from here on
    while (!stack.empty()) {
        if (Totals.Continue && !Totals.Stopped && !(*Totals.Continue)()) Totals.Stopped = true;
        if (Totals.Stopped) break;
        TScanFrame &at = stack.back();
        if (at.Next < at.SubFolders.size()) {
            const std::string &name = at.SubFolders[at.Next++];
            const int sub = ::openat(at.Fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub < 0) {
                // An unreadable sub-folder is skipped; running out of descriptors leaves a part out.
                if (errno == EMFILE || errno == ENFILE || errno == ENOMEM) Totals.Complete = false;
                continue;
            }
            if (open >= KVScanOpenFolders) {
                ::close(stack[firstOpen].Fd);
                stack[firstOpen++].Fd = -1;
                --open;
            }
            stack.emplace_back();
            if (!readScanFrame(sub, stack.back(), Totals)) {
                ::close(sub);
                stack.pop_back();
                continue;
            }
            ++open;
            continue;
        }
        const int done = at.Fd;
        stack.pop_back();
        if (!stack.empty() && stack.back().Fd < 0) {
            TScanFrame &parent = stack.back();
            const int up = ::openat(done, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            struct stat st;
            if (up < 0 || ::fstat(up, &st) != 0 || st.st_dev != parent.Device || st.st_ino != parent.Inode) {
                // The folder was moved away meanwhile: what is left of its parents cannot be found.
                if (up >= 0) ::close(up);
                ::close(done);
                Totals.Complete = false;
                for (TScanFrame &f : stack)
                    if (f.Fd >= 0) ::close(f.Fd);
                return true;
            }
            parent.Fd = up;
            firstOpen = stack.size() - 1;
            ::close(done);
            continue;
        }
        ::close(done);
        --open;
        if (firstOpen > stack.size()) firstOpen = stack.size();
    }
    for (TScanFrame &f : stack)
        if (f.Fd >= 0) ::close(f.Fd);
    return true;
}

// Waits for a process that is not our child (it was started detached, so it outlives us when
// the application quits first). The event loop keeps running meanwhile.
void waitForProcess(qint64 Pid)
{
    if (Pid <= 0) return;
    auto alive = [Pid] { return ::kill(pid_t(Pid), 0) == 0 || errno == EPERM; };
    if (!QCoreApplication::instance()) {
        while (alive())
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return;
    }
    if (QCoreApplication::closingDown()) return;
    QEventLoop loop;
    std::unique_ptr<QSocketNotifier> notifier;
#ifdef SYS_pidfd_open
    const int pidfd = int(::syscall(SYS_pidfd_open, pid_t(Pid), 0));
    if (pidfd < 0 && errno == ESRCH) return;
    if (pidfd >= 0) {
        notifier = std::make_unique<QSocketNotifier>(pidfd, QSocketNotifier::Read);
        QObject::connect(notifier.get(), &QSocketNotifier::activated, &loop, &QEventLoop::quit);
    }
#else
    const int pidfd = -1;
#endif
    // Without a process descriptor (old kernels) the process is polled.
    QTimer poll;
    if (pidfd < 0) {
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (!alive()) loop.quit();
        });
        poll.start(100);
    }
    // QCoreApplication::exit ends every running event loop of the thread, this one included.
    loop.exec();
    notifier.reset();
    if (pidfd >= 0) ::close(pidfd);
}

bool looksLikeUrl(const QString &Text)
{
    const qsizetype colon = Text.indexOf(QLatin1Char(':'));
    if (colon < 2) return false;
    for (qsizetype i = 0; i < colon; ++i) {
        const QChar c = Text.at(i);
        if (!(c.isLetterOrNumber() || c == QLatin1Char('+') || c == QLatin1Char('-') ||
              c == QLatin1Char('.')) ||
            c.unicode() > 127)
            return false;
    }
    return Text.mid(colon).startsWith(QLatin1String("://")) || Text.startsWith(QLatin1String("mailto:"));
}

} // namespace

// --- paths ---------------------------------------------------------------------------------------

QString PathAppendComponent(const QString &Base, const QString &Part)
{
    const QChar sep = Base.contains(QLatin1Char('/')) ? QLatin1Char('/') : QLatin1Char('\\');
    QString b = Base;
    QString p = Part;
    if (b.endsWith(sep)) b.chop(1);
    if (p.startsWith(sep)) p.remove(0, 1);
    return b + sep + p;
}

qsizetype ExtensionDotOf(QStringView FileName)
{
    const qsizetype dot = FileName.lastIndexOf(QLatin1Char('.'));
    return dot <= 0 || dot == FileName.size() - 1 ? -1 : dot;
}

void ParseFileName(const QString &FileName, QString &Name, QString &Ext)
{
    const qsizetype dot = ExtensionDotOf(FileName);
    if (dot < 0) {
        Name = FileName;
        Ext.clear();
        return;
    }
    Name = FileName.left(dot);
    Ext = FileName.mid(dot + 1);
}

QString CleanAbsolutePath(const QString &Path)
{
    if (Path.isEmpty()) return {};
    return QDir::cleanPath(Korvabine::KVAbsolutePath(QDir::currentPath(), Path));
}

bool IsSubFolder(const QString &Folder, const QString &Path)
{
    if (Folder.isEmpty() || Path.isEmpty()) return false;
    const QString f = QDir::cleanPath(Folder);
    const QString p = QDir::cleanPath(Path);
    if (p.size() <= f.size() || !p.startsWith(f)) return false;
    return f.endsWith(QLatin1Char('/')) || p.at(f.size()) == QLatin1Char('/');
}

// --- existence and sizes -------------------------------------------------------------------------

bool FileExists(const QString &Path)
{
    struct stat st;
    return !Path.isEmpty() && ::lstat(enc(Path).constData(), &st) == 0;
}

bool FolderExists(const QString &Path)
{
    struct stat st;
    return !Path.isEmpty() && ::stat(enc(Path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsDirectory(const QString &Path)
{
    return FolderExists(Path);
}

qint64 GetFileSize(const QString &Path, bool *Ok)
{
    struct stat st;
    const int fd = openForRead(Path, st);
    if (Ok) *Ok = fd >= 0;
    if (fd < 0) return 0;
    ::close(fd);
    return S_ISREG(st.st_mode) ? qint64(st.st_size) : 0;
}

bool ScanFolder(const QString &Folder, qint64 &FileCount, qint64 &TotalSize, bool *Complete)
{
    return ScanFolderWhile(Folder, FileCount, TotalSize, Complete, {});
}

bool ScanFolderWhile(const QString &Folder, qint64 &FileCount, qint64 &TotalSize, bool *Complete,
                     const std::function<bool()> &Continue)
{
    TScanTotals t;
    if (Continue) t.Continue = &Continue;
    const bool ok = scanFolder(Folder, t);
    if (Complete) *Complete = ok && t.Complete;
    if (!ok || t.Stopped) return false;
    FileCount = t.Count;
    TotalSize = t.Size;
    return true;
}

qint64 GetFileCountInFolder(const QString &Folder, bool *Complete)
{
    TScanTotals t;
    t.WantSize = false;
    const bool ok = scanFolder(Folder, t);
    if (Complete) *Complete = ok && t.Complete;
    return ok ? t.Count : -1;
}

qint64 GetFolderSize(const QString &Folder, bool *Complete)
{
    TScanTotals t;
    const bool ok = scanFolder(Folder, t);
    if (Complete) *Complete = ok && t.Complete;
    return ok ? t.Size : 0;
}

bool GetFindData(const QString &Path, TKVFindData &Data, bool FollowLinks)
{
    struct statx sx;
    const int flags = FollowLinks ? 0 : AT_SYMLINK_NOFOLLOW;
    if (Path.isEmpty() ||
        ::statx(AT_FDCWD, enc(Path).constData(), flags, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0)
        return false;
    struct stat st
    {
    };
    st.st_mode = sx.stx_mode;
    const QString name = QFileInfo(Path).fileName();
    Data.FileName = name;
    Data.Attributes = KVAttributesFromStat(st, name);
    Data.Size = S_ISDIR(sx.stx_mode) ? 0 : qint64(sx.stx_size);
    Data.LastWriteTime = KVFileTime::FromUnix(sx.stx_mtime.tv_sec, sx.stx_mtime.tv_nsec);
    Data.LastAccessTime = KVFileTime::FromUnix(sx.stx_atime.tv_sec, sx.stx_atime.tv_nsec);
    // File systems without a birth time give the change time instead.
    Data.CreationTime = (sx.stx_mask & STATX_BTIME)
                            ? KVFileTime::FromUnix(sx.stx_btime.tv_sec, sx.stx_btime.tv_nsec)
                            : KVFileTime::FromUnix(sx.stx_ctime.tv_sec, sx.stx_ctime.tv_nsec);
    return true;
}

// --- attributes and times ------------------------------------------------------------------------

QString GetAttrString(quint32 Attributes)
{
    QString s = QStringLiteral("____");
    if (Attributes & KVAttr::Archive) s[0] = QLatin1Char('A');
    if (Attributes & KVAttr::Hidden) s[1] = QLatin1Char('H');
    if (Attributes & KVAttr::ReadOnly) s[2] = QLatin1Char('R');
    if (Attributes & KVAttr::System) s[3] = QLatin1Char('S');
    return s;
}

QString GetPermissionString(quint32 Mode)
{
    if (Mode == 0) return QString();
    QString s = QStringLiteral("----------");
    switch (Mode & S_IFMT) {
    case S_IFDIR:
        s[0] = QLatin1Char('d');
        break;
    case S_IFLNK:
        s[0] = QLatin1Char('l');
        break;
    case S_IFIFO:
        s[0] = QLatin1Char('p');
        break;
    case S_IFSOCK:
        s[0] = QLatin1Char('s');
        break;
    case S_IFCHR:
        s[0] = QLatin1Char('c');
        break;
    case S_IFBLK:
        s[0] = QLatin1Char('b');
        break;
    default:
        break;
    }
    static const char letters[] = "rwxrwxrwx";
    for (int i = 0; i < 9; ++i)
        if (Mode & (0400u >> i)) s[i + 1] = QLatin1Char(letters[i]);
    // The set-id and sticky bits share the run places: lower case when the run bit is set too.
    const auto special = [&s](int Place, bool Set, char Letter) {
        if (!Set) return;
        const bool run = s[Place] == QLatin1Char('x');
        s[Place] = QLatin1Char(run ? Letter : char(Letter - 'a' + 'A'));
    };
    special(3, Mode & S_ISUID, 's');
    special(6, Mode & S_ISGID, 's');
    special(9, Mode & S_ISVTX, 't');
    return s;
}

bool GetFileSystemTime(int Fd, QDateTime &Local)
{
    struct stat st;
    if (Fd < 0 || ::fstat(Fd, &st) != 0) return false;
    Local = toLocal(mtimeOf(st));
    return true;
}

bool GetDirSystemTime(const QString &Path, QDateTime &Local)
{
    TKVFileTime t = 0;
    if (!GetFolderTime(Path, t)) return false;
    Local = toLocal(t);
    return true;
}

bool GetFolderTime(const QString &Path, TKVFileTime &Time)
{
    struct stat st;
    if (Path.isEmpty() || ::lstat(enc(Path).constData(), &st) != 0) return false;
    Time = mtimeOf(st);
    return true;
}

bool SetFileTime(const QString &Path, TKVFileTime Time)
{
    struct stat st;
    if (Path.isEmpty() || ::stat(enc(Path).constData(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
    const qint64 sec = KVFileTime::ToUnixSeconds(Time);
    struct timespec ts[2];
    ts[0].tv_sec = time_t(sec);
    ts[0].tv_nsec = long((Time - KVFileTime::FromUnix(sec)) * 100);
    ts[1] = ts[0];
    return ::utimensat(AT_FDCWD, enc(Path).constData(), ts, 0) == 0;
}

int CompareFileTime(const QString &A, const QString &B, bool *Ok)
{
    TKVFileTime a = 0, b = 0;
    const bool okA = readMTime(A, a);
    const bool okB = readMTime(B, b);
    if (Ok) *Ok = okA && okB;
    return a < b ? -1 : (a > b ? 1 : 0);
}

QString FormatFileTime(TKVFileTime Time, int Mode)
{
    const QDateTime t = toLocal(Time);
    const QDate d = t.date();
    const QTime h = t.time();
    if (Mode == 1) return QString::asprintf("%.2d:%.2d", h.hour(), h.minute());
    if (Mode == 0) return QString::asprintf("%.4d-%.2d-%.2d", d.year(), d.month(), d.day());
    return QString::asprintf("%.4d-%.2d-%.2d %.2d:%.2d", d.year(), d.month(), d.day(), h.hour(), h.minute());
}

// --- checksums ----------------------------------------------------------------------------------

quint32 UpdateCRC32(quint32 Crc, const void *Buffer, qint64 Length)
{
    return KVUpdateCRC32(Crc, Buffer, Length);
}

quint32 GetFileCRC32(const QString &Path, bool *Ok, quint32 *Error)
{
    if (Ok) *Ok = false;
    // Regular files only: a device or a pipe has no end to read to.
    const int fd = KVOpenRegularFile(Path, Error);
    if (fd < 0) return 0;
    std::vector<char> buffer(65536);
    quint32 crc = 0xFFFFFFFFu;
    for (;;) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            if (Error) *Error = KVErrnoToError(errno);
            ::close(fd);
            return 0;
        }
        if (n == 0) break;
        crc = UpdateCRC32(crc, buffer.data(), n);
    }
    ::close(fd);
    if (Ok) *Ok = true;
    return ~crc;
}

// --- names ----------------------------------------------------------------------------------------

QString SHGetIDListFromPath(const QString &Path)
{
    if (!Korvabine::KVIsAbsolutePath(Path) || !FileExists(Path)) return {};
    return QDir::cleanPath(Path);
}

QString SHGetDisplayName(const QString &Path)
{
    const QString p = CleanAbsolutePath(Path);
    if (p.isEmpty()) return {};
    if (RootPath(p) == p) return GetDriveName(p);
    return QFileInfo(p).fileName();
}

// --- programs and documents ------------------------------------------------------------------------

bool IsProgramFile(const QString &Path)
{
    struct stat st;
    if (::stat(enc(Path).constData(), &st) != 0 || !S_ISREG(st.st_mode) || !(st.st_mode & 0111) ||
        ::access(enc(Path).constData(), X_OK) != 0)
        return false;
    static const char *const programTypes[] = {
        "application/x-executable", "application/x-pie-executable",
        "application/x-sharedlib",  "application/x-shellscript",
        "application/x-perl",       "text/x-python",
        "text/x-python3",           "application/vnd.appimage",
    };
    const QMimeType mime = QMimeDatabase().mimeTypeForFile(Path);
    for (const char *t : programTypes)
        if (mime.inherits(QLatin1String(t))) return true;
    return false;
}

bool ExecuteFile(const QString &File, const QString &Parameters, const QString &WorkDir, bool Wait)
{
    return ExecuteFile(File, QProcess::splitCommand(Parameters), WorkDir, Wait);
}

bool ExecuteFile(const QString &File, const QStringList &Arguments, const QString &WorkDir, bool Wait)
{
    if (File.isEmpty()) return false;
    if (looksLikeUrl(File)) return QDesktopServices::openUrl(QUrl(File));
    QString path = File;
    if (!File.contains(QLatin1Char('/'))) {
        // A bare name is a program on the search path only: a same-named file in the working
        // folder (a downloaded "ls") must never run in its place.
        path = QStandardPaths::findExecutable(File);
        if (path.isEmpty()) return false;
    } else if (!Korvabine::KVIsAbsolutePath(File) && !WorkDir.isEmpty()) {
        path = Korvabine::KVJoinPath(WorkDir, File);
    }
    path = CleanAbsolutePath(path);
    if (!FileExists(path)) return false;
    // A document: the desktop's application for its type, so that a file nothing opens is known.
    if (!IsProgramFile(path)) return KVOpenDocument(path);
    // Detached, so a program keeps running when we quit.
    qint64 pid = 0;
    if (!QProcess::startDetached(path, Arguments, WorkDir, &pid)) return false;
    if (Wait) waitForProcess(pid);
    return true;
}

// --- shell folder node ----------------------------------------------------------------------------

namespace {

// Whether the caller may remove or rename the entry Path from its folder.
bool mayUnlink(const QString &Path, const struct stat &St)
{
    const QString parent = QFileInfo(Path).path();
    const QByteArray p = enc(parent);
    struct stat ps;
    if (::stat(p.constData(), &ps) != 0 || ::access(p.constData(), W_OK | X_OK) != 0) return false;
    // In a sticky folder (/tmp) only the owner of the entry or of the folder may remove it.
    const uid_t me = ::geteuid();
    if ((ps.st_mode & S_ISVTX) && me != 0 && me != St.st_uid && me != ps.st_uid) return false;
    // A mount point cannot be moved away.
    return RootPath(Path) != QDir::cleanPath(Path);
}

bool validComponent(const QString &Name)
{
    return !Name.isEmpty() && Name != QLatin1String(".") && Name != QLatin1String("..") &&
           !Name.contains(QLatin1Char('/')) && !Name.contains(QChar(0));
}

} // namespace

TKVShellFolder::TKVShellFolder(TKVShellFolder *Parent, const QString &RelativeName)
    : RelativeIDList(RelativeName), Parent(Parent)
{
    if (Parent) {
        AbsoluteIDList = PathAppendComponent(Parent->AbsoluteIDList, RelativeName);
        Level = Parent->Parent ? Parent->Level + 1 : 0;
    } else {
        AbsoluteIDList = RelativeName;
    }
}

QString TKVShellFolder::ParentShellFolder() const
{
    return Parent ? Parent->AbsoluteIDList : QFileInfo(AbsoluteIDList).path();
}

QString TKVShellFolder::DisplayName() const
{
    return SHGetDisplayName(AbsoluteIDList);
}

quint8 TKVShellFolder::Properties() const
{
    struct stat st;
    const QByteArray p = enc(AbsoluteIDList);
    if (AbsoluteIDList.isEmpty() || ::lstat(p.constData(), &st) != 0) return 0;
    quint8 r = PropFileSystem;
    if (QFileInfo(AbsoluteIDList).fileName().startsWith(QLatin1Char('.'))) r |= PropGhosted;
    if (S_ISLNK(st.st_mode)) r |= PropLink;
    if (::access(p.constData(), W_OK) != 0) r |= PropReadOnly;
    if (FolderExists(AbsoluteIDList)) r |= PropFolder;
    if (GetDriveType(RootPath(AbsoluteIDList)) == DRIVE_REMOVABLE) r |= PropRemovable;
    return r;
}

quint8 TKVShellFolder::Capabilities() const
{
    struct stat st;
    const QByteArray p = enc(AbsoluteIDList);
    if (AbsoluteIDList.isEmpty() || ::lstat(p.constData(), &st) != 0) return 0;
    quint8 r = CanLink | HasPropSheet;
    if (::access(p.constData(), R_OK) == 0) r |= CanCopy;
    if (mayUnlink(AbsoluteIDList, st)) r |= CanDelete | CanMove | CanRename;
    if (FolderExists(AbsoluteIDList) && ::access(p.constData(), W_OK | X_OK) == 0) r |= DropTarget;
    return r;
}

bool TKVShellFolder::SubFolders() const
{
    const int fd = ::open(enc(AbsoluteIDList).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    DIR *dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return false;
    }
    bool found = false;
    while (struct dirent *e = ::readdir(dir)) {
        const char *n = e->d_name;
        if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0))) continue;
        struct stat st;
        if (e->d_type == DT_DIR ||
            (e->d_type == DT_UNKNOWN && ::fstatat(::dirfd(dir), n, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
             S_ISDIR(st.st_mode))) {
            found = true;
            break;
        }
    }
    ::closedir(dir);
    return found;
}

bool TKVShellFolder::IsFolder() const
{
    return FolderExists(AbsoluteIDList);
}

bool TKVShellFolder::Rename(const QString &NewName)
{
    if (!(Capabilities() & CanRename)) return false;
    if (!validComponent(NewName)) throw EKVShellError("Rename", KVError::InvalidName);
    const QString folder = ParentShellFolder();
    const QString target = PathAppendComponent(folder, NewName);
    const QByteArray from = enc(AbsoluteIDList);
    const QByteArray to = enc(target);
    // Never replace an entry that already has the new name (plain rename() would).
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) != 0) {
        int err = errno;
        if (err == EINVAL || err == ENOSYS || err == EOPNOTSUPP)
            err = KVRenameOntoFreeName(AT_FDCWD, from.constData(), AT_FDCWD, to.constData()) == 0 ? 0 : errno;
        struct stat st;
        if (err != 0)
            throw EKVShellError(
                "Rename", KVNamingError(err, ::lstat(from.constData(), &st) == 0, AT_FDCWD, to.constData()));
    }
    RelativeIDList = Parent ? NewName : target;
    AbsoluteIDList = Parent ? PathAppendComponent(Parent->AbsoluteIDList, NewName) : target;
    return true;
}

} // namespace pruvoShell

// --- shortcuts ------------------------------------------------------------------------------------

namespace {
// The path with its folder resolved (links in the folder part followed), its last component kept.
QString withResolvedFolder(const QString &Path)
{
    const QString folder = QFileInfo(Path).path();
    const QString name = QFileInfo(Path).fileName();
    char *resolved = ::realpath(KVEncodeName(folder).constData(), nullptr);
    if (!resolved) return QDir::cleanPath(Path);
    const QString real = KVDecodeName(resolved);
    ::free(resolved);
    return pruvoShell::PathAppendComponent(real, name);
}

// True when following Target and the links it leads through reaches Link: such a link would
// point at itself.
bool leadsTo(const QString &Target, const QString &Link)
{
    const QString link = withResolvedFolder(Link);
    QString at = Target;
    for (int step = 0; step < 40; ++step) {
        at = withResolvedFolder(at);
        if (at == link) return true;
        const QByteArray bytes = KVEncodeName(at);
        struct stat st;
        if (::lstat(bytes.constData(), &st) != 0 || !S_ISLNK(st.st_mode)) return false;
        QByteArray next(qsizetype(st.st_size > 0 ? st.st_size : 4096) + 1, Qt::Uninitialized);
        const ssize_t n = ::readlink(bytes.constData(), next.data(), size_t(next.size()));
        if (n < 0 || n >= next.size()) return false;
        next.truncate(n);
        const QString to = KVDecodeName(next);
        at = Korvabine::KVAbsolutePath(QFileInfo(at).path(), to);
    }
    return true; // a loop of links already
}
} // namespace

quint32 CreateShortcut(const QString &Target, const QString &Folder)
{
    using namespace pruvoShell;
    if (Target.isEmpty() || Folder.isEmpty()) return KVError::InvalidParameter;
    const QString target = CleanAbsolutePath(Target);
    const QString base = QFileInfo(target).fileName();
    if (base.isEmpty()) return KVError::InvalidName;
    // Named after the target with ".lnk", so a shortcut made beside its target never takes the
    // target's own name.
    const QString name = base + QStringLiteral(".lnk");
    const QString link = CleanAbsolutePath(Korvabine::KVAbsolutePath(Folder, name));
    if (leadsTo(target, link)) return KVError::InvalidParameter;
    struct stat st;
    if (::lstat(enc(link).constData(), &st) == 0) {
        if (!S_ISLNK(st.st_mode)) return KVError::AlreadyExists;
        // Replace the old link in one step: a new link under a scratch name renamed over it.
        for (int attempt = 0; attempt < 16; ++attempt) {
            const QString tmp = Korvabine::KVAbsolutePath(
                Folder, QStringLiteral(".%1.kvlink-%2")
                            .arg(name)
                            .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0')));
            if (::symlink(enc(target).constData(), enc(tmp).constData()) != 0) {
                if (errno == EEXIST) continue;
                return KVErrnoToError(errno);
            }
            // rename() would also replace a non-link that appeared meanwhile; check once more.
            if (::lstat(enc(link).constData(), &st) == 0 && !S_ISLNK(st.st_mode)) {
                ::unlink(enc(tmp).constData());
                return KVError::AlreadyExists;
            }
            if (::rename(enc(tmp).constData(), enc(link).constData()) != 0) {
                const int err = errno;
                ::unlink(enc(tmp).constData());
                return KVErrnoToError(err);
            }
            return KVError::Success;
        }
        return KVError::AlreadyExists;
    }
    if (::symlink(enc(target).constData(), enc(link).constData()) != 0) return KVErrnoToError(errno);
    return KVError::Success;
}

QString GetShortcutTarget(const QString &Path, pruvoShell::TKVFindData *FindData)
{
    using namespace pruvoShell;
    struct stat st;
    if (Path.isEmpty() || ::lstat(enc(Path).constData(), &st) != 0 || !S_ISLNK(st.st_mode)) return {};
    char *resolved = ::realpath(enc(Path).constData(), nullptr);
    if (!resolved) return {};
    const QString target = KVDecodeName(resolved);
    ::free(resolved);
    if (FindData && !GetFindData(target, *FindData, true)) return {};
    return target;
}
