/*
 * Writes a ZIP archive from files on disk, optionally carrying over the entries of an already
 * opened archive. SetOption and AddFileItem come first; CreateArchive then writes, to a path or an
 * open descriptor, the old archive's entries not replaced by a new item of the same name, then the
 * new items. Progress, stop requests and unreadable sources go to FEvent, and the outcome stays in
 * FLastError and FLastErrorText.
 */
#include "archive/KVArkHandles.h"
#include "archive/KVArkLib.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <archive.h>
#include <archive_entry.h>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace KVArk;

namespace {

struct TEntryFree
{
    void operator()(archive_entry *e) const { archive_entry_free(e); }
};

int WriteCode(archive *a)
{
    return archive_errno(a) == ENOSPC ? aeDiskIsFull : aeWriteFailed;
}

} // namespace

TKVArkCompressor::TKVArkCompressor() = default;
TKVArkCompressor::~TKVArkCompressor() = default;

void TKVArkCompressor::SetOption(int Level, const QByteArray &Password)
{
    FLevel = Level;
    FPassword = Password;
}

bool TKVArkCompressor::AddFileItem(const QString &SourcePath, const QString &NameInArchive)
{
    struct stat st;
    // lstat describes a link itself, not its target; a missing source is refused, not queued. Only
    // regular files add to FTotalSize, the progress denominator.
    if (::lstat(KVEncodeName(SourcePath).constData(), &st) != 0) return false;
    FItems.push_back({SourcePath, NameInArchive});
    if (S_ISREG(st.st_mode)) FTotalSize += quint64(st.st_size);
    return true;
}

bool TKVArkCompressor::CreateArchive(const QString &Path)
{
    return Create(Path, -1);
}

bool TKVArkCompressor::CreateArchive(int Fd)
{
    return Create(QString(), Fd);
}

bool TKVArkCompressor::Create(const QString &Path, int Fd)
{
    FLastError = 0;
    FLastErrorText.clear();
    TWriter w(archive_write_new());
    archive_write_set_format_zip(w.get());
    archive_write_set_options(w.get(), "hdrcharset=UTF-8");
    // Level 0 stores; 9 asks for the highest level and any other level gets 6.
    if (FLevel == 0)
        archive_write_set_format_option(w.get(), "zip", "compression", "store");
    else
        archive_write_set_format_option(w.get(), "zip", "compression-level", FLevel == 9 ? "9" : "6");
    if (!FPassword.isEmpty()) {
        // AES-256 first, traditional ZIP encryption only if the format refuses it; if both are
        // refused nothing is opened.
        if (archive_write_set_format_option(w.get(), "zip", "encryption", "aes256") != ARCHIVE_OK &&
            archive_write_set_format_option(w.get(), "zip", "encryption", "traditional") != ARCHIVE_OK) {
            FLastError = aeGeneral;
            FLastErrorText = QString::fromLocal8Bit(archive_error_string(w.get()));
            return false;
        }
        archive_write_set_passphrase(w.get(), FPassword.constData());
    }
    // Records the code and the given handle's error text, closes the writer and returns false.
    auto fail = [&](int code, archive *a) {
        FLastError = code;
        FLastErrorText = QString::fromLocal8Bit(archive_error_string(a));
        archive_write_close(w.get());
        return false;
    };
    if ((Fd >= 0 ? archive_write_open_fd(w.get(), Fd)
                 : archive_write_open_filename(w.get(), KVEncodeName(Path).constData())) != ARCHIVE_OK)
        return fail(aeCannotCreateFile, w.get());

    // An old entry with one of these names is dropped so the new file takes its place.
    QSet<QString> replaced;
    for (const TItem &item : FItems)
        replaced.insert(item.Name);
    quint64 done = 0;
    bool stop = false;
    std::vector<char> buffer(1 << 20);

    // The old archive's entries first, each read and written again, unless a new file replaces it.
    if (FBase && FBase->IsOpened()) {
        TReader r(archive_read_new());
        archive_read_support_filter_all(r.get());
        archive_read_support_format_all(r.get());
        // The base's own password reads it; the new one is tried only when the base has none.
        if (!FBase->GetPassword().isEmpty())
            archive_read_add_passphrase(r.get(), FBase->GetPassword().constData());
        else if (!FPassword.isEmpty())
            archive_read_add_passphrase(r.get(), FPassword.constData());
        if (archive_read_open_filename(r.get(), KVEncodeName(FBase->GetFilePathName()).constData(),
                                       1 << 20) != ARCHIVE_OK)
            return fail(aeCannotOpenFile, r.get());
        archive_entry *e;
        int rr;
        while ((rr = archive_read_next_header(r.get(), &e)) == ARCHIVE_OK || rr == ARCHIVE_WARN) {
            const char *native = archive_entry_pathname(e);
            const char *utf8 = archive_entry_pathname_utf8(e);
            QString name = native ? KVDecodeName(QByteArray(native)) : QString::fromUtf8(utf8);
            // Trailing slashes are cut so an old "docs/" is matched by a new item "docs".
            while (name.endsWith(u'/'))
                name.chop(1);
            if (replaced.contains(name)) continue;
            if (archive_write_header(w.get(), e) < ARCHIVE_WARN) return fail(WriteCode(w.get()), w.get());
            for (;;) {
                const la_ssize_t n = archive_read_data(r.get(), buffer.data(), buffer.size());
                if (n < 0) return fail(aeExtractFailed, r.get());
                if (n == 0) break;
                if (archive_write_data(w.get(), buffer.data(), size_t(n)) < 0)
                    return fail(WriteCode(w.get()), w.get());
            }
        }
        // Anything but EOF here means the old archive could not be read to its end.
        if (rr != ARCHIVE_EOF) return fail(aeExtractFailed, r.get());
    }

    for (const TItem &item : FItems) {
        struct stat st;
        const QByteArray source = KVEncodeName(item.Source);
        // An unreadable source is reported and skipped while the rest is still written; the error
        // stays in FLastError, so the call ends false.
        if (::lstat(source.constData(), &st) != 0) {
            FLastError = aeCannotReadFile;
            FLastErrorText = item.Source;
            if (FEvent) FEvent->OnError(aeCannotReadFile, nullptr);
            continue;
        }
        TKVArkEntry info;
        info.Path = item.Name;
        info.Size = S_ISREG(st.st_mode) ? quint64(st.st_size) : 0;
        if (FEvent) {
            FEvent->OnStartFile(info, stop);
            if (stop) break;
        }
        std::unique_ptr<archive_entry, TEntryFree> e(archive_entry_new());
        archive_entry_copy_stat(e.get(), &st);
        // Owner and group are cleared and only the 0777 bits kept, so set-id and sticky bits never
        // reach the archive.
        archive_entry_set_uid(e.get(), 0);
        archive_entry_set_gid(e.get(), 0);
        archive_entry_set_perm(e.get(), st.st_mode & 0777);
        const QString name = S_ISDIR(st.st_mode) ? item.Name + u'/' : item.Name;
        // A name that is not UTF-8 goes in with its own bytes, unmarked; the others are marked UTF-8.
        if (KVNameHasRawBytes(name))
            archive_entry_copy_pathname(e.get(), KVEncodeName(name).constData());
        else
            archive_entry_set_pathname_utf8(e.get(), name.toUtf8().constData());
        if (S_ISLNK(st.st_mode)) {
            // One byte is kept for the terminator; a failed readlink stores an empty target.
            char target[PATH_MAX];
            const ssize_t n = ::readlink(source.constData(), target, sizeof(target) - 1);
            target[n > 0 ? n : 0] = 0;
            archive_entry_set_symlink(e.get(), target);
            archive_entry_set_size(e.get(), 0);
        } else if (!S_ISREG(st.st_mode)) {
            archive_entry_set_size(e.get(), 0);
        }
        // Such entries are not sent to FEvent; FLastError alone records them, which makes the call
        // end false.
        if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode) && !S_ISLNK(st.st_mode)) {
            // Devices, pipes and sockets have no place in a ZIP archive: left out, never quietly.
            FLastError = aeCannotStore;
            FLastErrorText = item.Source;
            continue;
        }
        if (archive_write_header(w.get(), e.get()) < ARCHIVE_WARN) return fail(WriteCode(w.get()), w.get());
        if (S_ISREG(st.st_mode)) {
            // Failing to open a regular file, unlike failing to lstat it, aborts the whole
            // archive.
            const int fd = ::open(source.constData(), O_RDONLY | O_CLOEXEC);
            if (fd < 0) {
                FLastError = aeCannotReadFile;
                FLastErrorText = item.Source;
                return fail(aeCannotReadFile, w.get());
            }
            for (;;) {
                const ssize_t n = ::read(fd, buffer.data(), buffer.size());
                if (n < 0) {
                    ::close(fd);
                    return fail(aeCannotReadFile, w.get());
                }
                if (n == 0) break;
                if (archive_write_data(w.get(), buffer.data(), size_t(n)) < 0) {
                    ::close(fd);
                    return fail(WriteCode(w.get()), w.get());
                }
                // done runs across all files, so the percent covers the whole job: 3 MiB written
                // of 12 MiB reports 25. The FTotalSize check avoids dividing by zero when only
                // folders and links were added.
                done += quint64(n);
                if (FEvent && FTotalSize > 0) {
                    FEvent->OnProgressFile(float(double(done) * 100.0 / double(FTotalSize)), stop);
                    if (stop) break;
                }
            }
            ::close(fd);
        }
        // A stop from either callback ends the outer loop too.
        if (stop) break;
    }
    if (stop) {
        archive_write_close(w.get());
        FLastError = aeStopped;
        return false;
    }
    // Closing writes the ZIP's central directory, so a failure here is classed like any write
    // failure.
    if (archive_write_close(w.get()) != ARCHIVE_OK) {
        FLastError = WriteCode(w.get());
        FLastErrorText = QString::fromLocal8Bit(archive_error_string(w.get()));
        return false;
    }
    // True only when no item was skipped along the way, even though the archive itself is
    // complete.
    return FLastError == 0;
}
