/*
 * Writes test archives with libarchive from TFixtureEntry lists, lists a folder tree for comparing
 * extracted results, and runs outside programs to build or check fixtures. MakeArchive picks the
 * format and filters, then writes each entry's header followed by its data. It stops at the first
 * failure but still closes and frees the writer. Both process helpers wait through
 * KVWaitForProcess and count only a normal exit with code 0 as success.
 */
#include "ArcFixtures.h"
#include "support/KVTestWait.h"

#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <archive.h>
#include <archive_entry.h>

bool MakeArchive(const QString &Path, const QString &Format, const std::vector<TFixtureEntry> &Entries,
                 const QByteArray &Password, bool Traditional)
{
    archive *a = archive_write_new();
    if (Format == QLatin1String("zip")) {
        archive_write_set_format_zip(a);
        // Encryption is set only for ZIP; the other formats ignore Password.
        if (!Password.isEmpty()) {
            archive_write_set_options(a,
                                      Traditional ? "zip:encryption=traditional" : "zip:encryption=aes256");
            archive_write_set_passphrase(a, Password.constData());
        }
    } else if (Format == QLatin1String("7z")) {
        archive_write_set_format_7zip(a);
    } else {
        // Any other Format string, "tar" included, becomes a pax-restricted tar, compressed only
        // for "tar.gz" or "tar.xz".
        archive_write_set_format_pax_restricted(a);
        if (Format == QLatin1String("tar.gz"))
            archive_write_add_filter_gzip(a);
        else if (Format == QLatin1String("tar.xz"))
            archive_write_add_filter_xz(a);
    }
    bool ok = archive_write_open_filename(a, QFile::encodeName(Path).constData()) == ARCHIVE_OK;
    for (const TFixtureEntry &f : Entries) {
        // Once a step fails the remaining entries are skipped, but the writer is still closed
        // below.
        if (!ok) break;
        archive_entry *e = archive_entry_new();
        archive_entry_set_pathname_utf8(e, f.Name.toUtf8().constData());
        archive_entry_set_mtime(e, time_t(f.MTime), 0);
        // A folder left at the files' default mode could not be entered by anyone but root.
        const bool plainFolder = f.Kind == TFixtureEntry::Folder && f.Mode == 0644;
        // For example, a Folder entry left at 0644 is written as 0755, while a folder with any
        // other mode, or a file at 0644, keeps its mode.
        archive_entry_set_perm(e, mode_t(plainFolder ? 0755 : f.Mode));
        switch (f.Kind) {
        case TFixtureEntry::File:
            archive_entry_set_filetype(e, AE_IFREG);
            archive_entry_set_size(e, f.Data.size());
            break;
        case TFixtureEntry::Folder:
            archive_entry_set_filetype(e, AE_IFDIR);
            break;
        case TFixtureEntry::Symlink:
            archive_entry_set_filetype(e, AE_IFLNK);
            archive_entry_set_symlink_utf8(e, f.Target.toUtf8().constData());
            break;
        case TFixtureEntry::Hardlink:
            // A hard link is written as a regular entry of size 0 that names its target, so it
            // carries no data of its own.
            archive_entry_set_filetype(e, AE_IFREG);
            archive_entry_set_hardlink_utf8(e, f.Target.toUtf8().constData());
            archive_entry_set_size(e, 0);
            break;
        }
        // ARCHIVE_WARN counts as success, so a header the library only warns about still goes in.
        ok = archive_write_header(a, e) >= ARCHIVE_WARN;
        // Only files with data get a body, so an empty file needs no write call.
        if (ok && f.Kind == TFixtureEntry::File && !f.Data.isEmpty())
            ok = archive_write_data(a, f.Data.constData(), size_t(f.Data.size())) == f.Data.size();
        archive_entry_free(e);
    }
    // archive_write_close comes first in the expression so it runs even after a failure; the
    // result then needs both to have succeeded.
    ok = archive_write_close(a) == ARCHIVE_OK && ok;
    archive_write_free(a);
    return ok;
}

QStringList TreeOf(const QString &Root)
{
    QStringList out;
    QDirIterator it(Root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        // Drops Root and the slash after it: with Root "/t", the path "/t/a/b" becomes "a/b".
        const QString rel = it.filePath().mid(Root.size() + 1);
        // A symlink to a folder gets no trailing slash, and the iterator does not descend into it
        // because FollowSymlinks is not requested.
        out << (it.fileInfo().isDir() && !it.fileInfo().isSymLink() ? rel + u'/' : rel);
    }
    // Sorted so the result does not depend on the order in which the filesystem returns entries.
    out.sort();
    return out;
}

QByteArray RunPython(const QString &Script, const QStringList &Args)
{
    QProcess p;
    // The script's errors go straight to the test's own stderr, leaving stdout for the result.
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QStringLiteral("/usr/bin/python3"), QStringList{QStringLiteral("-c"), Script} + Args);
    if (!KVWaitForProcess(p) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return QByteArray();
    const QByteArray out = p.readAllStandardOutput();
    // A successful run with no output gives an empty but non-null array, so callers can tell it
    // apart from the null array returned on failure.
    return out.isNull() ? QByteArray("") : out;
}

bool RunTool(const QString &Program, const QStringList &Args, const QString &Folder)
{
    QProcess p;
    // Output is merged but never read; only the exit status decides the result.
    p.setProcessChannelMode(QProcess::MergedChannels);
    if (!Folder.isEmpty()) p.setWorkingDirectory(Folder);
    p.start(Program, Args);
    if (!KVWaitForProcess(p)) return false;
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}
