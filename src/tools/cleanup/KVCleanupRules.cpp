#include "tools/cleanup/KVCleanupRules.h"

#include "controls/KVLabelMarkup.h"
#include "core/KVLangManager.h"
#include "core/KorvabineStartup.h"
#include "shell/KVFileTypes.h"
#include "shell/KVShellUtils.h"

#include <QDir>

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace Korvabine {

namespace {
constexpr int kMaxDepth = 256;

QString join(const QString &Folder, const QString &Name)
{
    return Folder.endsWith(QLatin1Char('/')) ? Folder + Name : Folder + QLatin1Char('/') + Name;
}

struct TEntry
{
    QByteArray Name;
    struct stat St;
};

// The entries of an open folder, sorted by name; links not followed.
std::vector<TEntry> listFolder(DIR *Dir)
{
    std::vector<TEntry> entries;
    while (struct dirent *e = ::readdir(Dir)) {
        const char *n = e->d_name;
        if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0))) continue;
        TEntry entry;
        entry.Name = QByteArray(n);
        if (::fstatat(::dirfd(Dir), n, &entry.St, AT_SYMLINK_NOFOLLOW) != 0) continue; // gone meanwhile
        entries.push_back(std::move(entry));
    }
    std::sort(entries.begin(), entries.end(),
              [](const TEntry &A, const TEntry &B) { return A.Name < B.Name; });
    return entries;
}

int openFolder(const QString &Path)
{
    return ::open(KVEncodeName(Path).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}
} // namespace

QStringList KVCleanupExtensions(const QString &Text)
{
    QStringList pieces = Text.split(QLatin1Char(';'));
    for (QString &p : pieces)
        p = p.trimmed();
    return pieces;
}

bool KVCleanupMatches(const QString &FileName, const QString &Piece)
{
    const qsizetype dot = pruvoShell::ExtensionDotOf(FileName);
    if (Piece.isEmpty()) return dot < 0;
    return dot >= 0 && QStringView(FileName).mid(dot + 1).compare(Piece, Qt::CaseInsensitive) == 0;
}

bool TKVCleanupSearch::Search(const QString &Location, const QStringList &Pieces)
{
    const int fd = openFolder(Location);
    if (fd < 0) return !OnFolder || OnFolder(Location); // a location that cannot be searched adds nothing
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        return true;
    }
    QString path = Location;
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return searchFolder(fd, path, st.st_dev, Pieces, 0);
}

bool TKVCleanupSearch::searchFolder(int Fd, const QString &Path, dev_t Device, const QStringList &Pieces,
                                    int Depth)
{
    DIR *dir = ::fdopendir(Fd);
    if (!dir) {
        ::close(Fd);
        return true;
    }
    bool going = !OnFolder || OnFolder(Path);
    const std::vector<TEntry> entries = going ? listFolder(dir) : std::vector<TEntry>();
    for (const TEntry &e : entries) {
        if (!going) break;
        if (!S_ISDIR(e.St.st_mode) || e.St.st_dev != Device || Depth + 1 > kMaxDepth) continue;
        const int sub =
            ::openat(::dirfd(dir), e.Name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (sub >= 0) going = searchFolder(sub, join(Path, KVDecodeName(e.Name)), Device, Pieces, Depth + 1);
    }
    for (const QString &piece : Pieces) {
        for (const TEntry &e : entries) {
            if (!going) break;
            if (S_ISDIR(e.St.st_mode)) continue;
            const QString name = KVDecodeName(e.Name);
            if (!KVCleanupMatches(name, piece)) continue;
            if (OnFound) OnFound({join(Path, name), Path, name, qint64(e.St.st_size)});
        }
    }
    ::closedir(dir);
    return going;
}

QStringList KVUserTempFolders()
{
    QStringList folders;
    for (const QString &folder : {QDir::tempPath(), GetTempDirForProgram()}) {
        struct stat st;
        const QString clean = QDir::cleanPath(folder);
        if (folder.isEmpty() || folders.contains(clean) ||
            ::lstat(KVEncodeName(clean).constData(), &st) != 0 || !S_ISDIR(st.st_mode))
            continue;
        folders << clean;
    }
    return folders;
}

QStringList KVCleanupKeepNames()
{
    // The single-instance lock and the socket a later start raises the window through.
    return {QStringLiteral("korvabine.lock"), QStringLiteral("korvabine.socket")};
}

namespace {
struct TTempWalk
{
    uid_t User;
    qint64 Before;
    const QStringList &Keep;
    QStringList Files;

    void walk(int Fd, const QString &Path, dev_t Device, int Depth)
    {
        DIR *dir = ::fdopendir(Fd);
        if (!dir) {
            ::close(Fd);
            return;
        }
        for (const TEntry &e : listFolder(dir)) {
            const struct stat &st = e.St;
            if (st.st_uid != User) continue;
            const QString name = KVDecodeName(e.Name);
            if (S_ISDIR(st.st_mode)) {
                if (st.st_dev != Device || (st.st_mode & (S_IWGRP | S_IWOTH)) || Depth + 1 > kMaxDepth)
                    continue;
                const int sub = ::openat(::dirfd(dir), e.Name.constData(),
                                         O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
                if (sub >= 0) walk(sub, join(Path, name), Device, Depth + 1);
                continue;
            }
            if (!S_ISREG(st.st_mode) || Keep.contains(name)) continue;
            if (qMax(qint64(st.st_mtim.tv_sec), qint64(st.st_ctim.tv_sec)) > Before) continue;
            Files << join(Path, name);
        }
        ::closedir(dir);
    }
};
} // namespace

QStringList KVCollectTempFiles(const QStringList &Folders, uid_t User, qint64 Now, qint64 MinAge,
                               const QStringList &Keep)
{
    TTempWalk w{User, Now - MinAge, Keep, {}};
    for (const QString &folder : Folders) {
        const int fd = openFolder(folder);
        if (fd < 0) continue;
        struct stat st;
        if (::fstat(fd, &st) != 0) {
            ::close(fd);
            continue;
        }
        QString path = folder;
        while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
            path.chop(1);
        w.walk(fd, path, st.st_dev, 0);
    }
    return w.Files;
}

QStringList KVCleanupExcludeNames()
{
    return {QStringLiteral("desktop.ini"), QStringLiteral("index.dat")};
}

QString KVCleanupReport(const QStringList &Failed, bool Cancelled)
{
    if (Failed.isEmpty() && !Cancelled)
        return KVLoadStr(QStringLiteral("MSG_CLEANUP_DONE"), QStringLiteral("Cleanup completed."));
    QString text = Cancelled ? KVLoadStr(QStringLiteral("MSG_CLEANUP_CANCELLED"),
                                         QStringLiteral("Cleanup was cancelled."))
                             : QString();
    if (!Failed.isEmpty()) {
        if (!text.isEmpty()) text += QLatin1Char('\n');
        text += KVFormat(KVLoadStr(QStringLiteral("MSG_CLEANUP_FAILED"),
                                   QStringLiteral("%d file(s) could not be deleted:")),
                         int(Failed.size()));
        constexpr int kShown = 10;
        for (int i = 0; i < Failed.size() && i < kShown; ++i)
            text += QLatin1Char('\n') + KVEscapeLabelText(Failed.at(i));
        if (Failed.size() > kShown) text += QStringLiteral("\n...");
    }
    return text;
}

} // namespace Korvabine
