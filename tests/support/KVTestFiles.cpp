/*
 * Test helpers that put files on disk and read them back. They write and read whole files, encode
 * text as UTF-16 LE with a byte order mark, join fixture paths and build deep folder chains
 * through directory descriptors. They also give the owner back access across a tree and quote name
 * lists for failure messages. The functions share no state and can be called in any order.
 */
#include "support/KVTestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <QtEndian>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool KVWriteTestFile(const QString &Path, const QByteArray &Bytes, qint64 MTime)
{
    // The result of mkpath is not checked; a folder that could not be made shows up as the open
    // failure below.
    QDir().mkpath(QFileInfo(Path).absolutePath());
    QFile f(Path);
    // A short write counts as a failure: the number of bytes written must equal the size.
    bool written = f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(Bytes) == Bytes.size();
    f.close();
    // The time is set only after close, because the close flushes QFile's buffer and that flush
    // would move the modification time again.
    if (written && MTime) {
        // The first entry is the access time and the second the modification time, both MTime with
        // 0 nanoseconds; flag 0 follows a symbolic link.
        const struct timespec times[2] = {{MTime, 0}, {MTime, 0}};
        written = ::utimensat(AT_FDCWD, QFile::encodeName(Path).constData(), times, 0) == 0;
    }
    // The failure is recorded at this file and line, not at the caller's.
    if (!written) QTest::qFail(qPrintable("could not write the fixture file " + Path), __FILE__, __LINE__);
    return written;
}

QByteArray KVReadTestFile(const QString &Path)
{
    QFile f(Path);
    // A file that exists but cannot be opened also gives "<missing>".
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

QByteArray KVUtf16File(const QString &Text)
{
    // Two bytes for the mark and two per UTF-16 code unit: "ab" gives 6 bytes, FF FE 61 00 62 00.
    // Uninitialized is enough because every byte is written below.
    QByteArray bytes(2 + Text.size() * 2, Qt::Uninitialized);
    auto *out = reinterpret_cast<uchar *>(bytes.data());
    qToLittleEndian<quint16>(0xFEFF, out);
    for (qsizetype i = 0; i < Text.size(); ++i)
        qToLittleEndian<quint16>(Text.at(i).unicode(), out + 2 + 2 * i);
    return bytes;
}

QString KVFixturePath(const char *DataFolder, const QString &Name)
{
    return QString::fromUtf8(DataFolder) + u'/' + Name;
}

bool KVMakeDeepFolder(const QString &Top, int Levels)
{
    if (!QDir().mkpath(Top)) return false;
    // The descriptor always holds the deepest folder made so far, and each level is made relative
    // to it.
    int fd = ::open(QFile::encodeName(Top).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    bool ok = fd >= 0;
    for (int i = 0; ok && i < Levels; ++i) {
        // An existing "d" makes mkdirat fail, so the chain is not reused and the result is false.
        const int next =
            ::mkdirat(fd, "d", 0755) == 0 ? ::openat(fd, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
        ::close(fd);
        fd = next;
        // O_CREAT without O_TRUNC, so an existing "f" keeps its bytes past the first.
        const int file = fd >= 0 ? ::openat(fd, "f", O_WRONLY | O_CREAT | O_CLOEXEC, 0644) : -1;
        ok = file >= 0 && ::write(file, "x", 1) == 1;
        if (file >= 0) ::close(file);
    }
    // After a failed step fd is -1 and nothing is closed.
    if (fd >= 0) ::close(fd);
    return ok;
}

void KVOpenTestTree(const QString &Top)
{
    const QByteArray native = QFile::encodeName(Top);
    struct stat st;
    // lstat does not follow a link, so a link to a folder, a missing path or a file ends the walk
    // here.
    if (::lstat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
    // Opened before it is listed: a folder without read or search cannot be walked.
    if ((st.st_mode & S_IRWXU) != S_IRWXU) ::chmod(native.constData(), (st.st_mode & 07777) | S_IRWXU);
    // Dirs also lists links to folders, but the lstat in the recursive call stops at them; Hidden
    // and System include dot-folders.
    for (const QString &name :
         QDir(Top).entryList(QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        KVOpenTestTree(Top + QLatin1Char('/') + name);
}

QString KVNameList(const QStringList &Names)
{
    QStringList quoted;
    for (const QString &name : Names)
        quoted << u'"' + name + u'"';
    // {"a", "b"} gives ["a", "b"] with each name in quotes; an empty list gives [].
    return u'[' + quoted.join(QStringLiteral(", ")) + u']';
}
