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

bool TKVArkCompressor::Fail(archive *W, int Code, archive *From)
{
    FLastError = Code;
    FLastErrorText = QString::fromLocal8Bit(archive_error_string(From));
    archive_write_close(W);
    return false;
}

bool TKVArkCompressor::OpenWriter(archive *W, const QString &Path, int Fd)
{
    archive_write_set_format_zip(W);
    archive_write_set_options(W, "hdrcharset=UTF-8");
    if (FLevel == 0)
        archive_write_set_format_option(W, "zip", "compression", "store");
    else
        archive_write_set_format_option(W, "zip", "compression-level", FLevel == 9 ? "9" : "6");
    if (!FPassword.isEmpty()) {
        if (archive_write_set_format_option(W, "zip", "encryption", "aes256") != ARCHIVE_OK &&
            archive_write_set_format_option(W, "zip", "encryption", "traditional") != ARCHIVE_OK) {
            FLastError = aeGeneral;
            FLastErrorText = QString::fromLocal8Bit(archive_error_string(W));
            return false;
        }
        archive_write_set_passphrase(W, FPassword.constData());
    }
    if ((Fd >= 0 ? archive_write_open_fd(W, Fd)
                 : archive_write_open_filename(W, KVEncodeName(Path).constData())) != ARCHIVE_OK)
        return Fail(W, aeCannotCreateFile, W);
    return true;
}

bool TKVArkCompressor::CopyBaseEntries(archive *W, std::vector<char> &Buffer)
{
    QSet<QString> replaced;
    for (const TItem &item : FItems)
        replaced.insert(item.Name);
    TReader r(archive_read_new());
    archive_read_support_filter_all(r.get());
    archive_read_support_format_all(r.get());
    if (!FBase->GetPassword().isEmpty())
        archive_read_add_passphrase(r.get(), FBase->GetPassword().constData());
    else if (!FPassword.isEmpty())
        archive_read_add_passphrase(r.get(), FPassword.constData());
    if (archive_read_open_filename(r.get(), KVEncodeName(FBase->GetFilePathName()).constData(), 1 << 20) !=
        ARCHIVE_OK)
        return Fail(W, aeCannotOpenFile, r.get());
    archive_entry *e;
    int rr;
    while ((rr = archive_read_next_header(r.get(), &e)) == ARCHIVE_OK || rr == ARCHIVE_WARN) {
        const char *native = archive_entry_pathname(e);
        const char *utf8 = archive_entry_pathname_utf8(e);
        QString name = native ? KVDecodeName(QByteArray(native)) : QString::fromUtf8(utf8);
        while (name.endsWith(u'/'))
            name.chop(1);
        if (replaced.contains(name)) continue;
        if (archive_write_header(W, e) < ARCHIVE_WARN) return Fail(W, WriteFailureCode(W), W);
        for (;;) {
            const la_ssize_t n = archive_read_data(r.get(), Buffer.data(), Buffer.size());
            if (n < 0) return Fail(W, aeExtractFailed, r.get());
            if (n == 0) break;
            if (archive_write_data(W, Buffer.data(), size_t(n)) < 0) return Fail(W, WriteFailureCode(W), W);
        }
    }
    if (rr != ARCHIVE_EOF) return Fail(W, aeExtractFailed, r.get());
    return true;
}

bool TKVArkCompressor::WriteFileData(archive *W, const TItem &Item, const QByteArray &Source,
                                     std::vector<char> &Buffer, quint64 &Done, bool &Stop)
{
    const int fd = ::open(Source.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        FLastError = aeCannotReadFile;
        FLastErrorText = Item.Source;
        return Fail(W, aeCannotReadFile, W);
    }
    for (;;) {
        const ssize_t n = ::read(fd, Buffer.data(), Buffer.size());
        if (n < 0) {
            ::close(fd);
            return Fail(W, aeCannotReadFile, W);
        }
        if (n == 0) break;
        if (archive_write_data(W, Buffer.data(), size_t(n)) < 0) {
            ::close(fd);
            return Fail(W, WriteFailureCode(W), W);
        }
        Done += quint64(n);
        if (FEvent && FTotalSize > 0) {
            FEvent->OnProgressFile(float(double(Done) * 100.0 / double(FTotalSize)), Stop);
            if (Stop) break;
        }
    }
    ::close(fd);
    return true;
}

bool TKVArkCompressor::WriteItem(archive *W, const TItem &Item, std::vector<char> &Buffer, quint64 &Done,
                                 bool &Stop)
{
    struct stat st;
    const QByteArray source = KVEncodeName(Item.Source);
    if (::lstat(source.constData(), &st) != 0) {
        FLastError = aeCannotReadFile;
        FLastErrorText = Item.Source;
        if (FEvent) FEvent->OnError(aeCannotReadFile, nullptr);
        return true;
    }
    TKVArkEntry info;
    info.Path = Item.Name;
    info.Size = S_ISREG(st.st_mode) ? quint64(st.st_size) : 0;
    if (FEvent) {
        FEvent->OnStartFile(info, Stop);
        if (Stop) return true;
    }
    std::unique_ptr<archive_entry, TEntryFree> e(archive_entry_new());
    archive_entry_copy_stat(e.get(), &st);
    archive_entry_set_uid(e.get(), 0);
    archive_entry_set_gid(e.get(), 0);
    archive_entry_set_perm(e.get(), st.st_mode & 0777);
    const QString name = S_ISDIR(st.st_mode) ? Item.Name + u'/' : Item.Name;
    // A name that is not UTF-8 goes in with its own bytes, unmarked; the others are marked UTF-8.
    if (KVNameHasRawBytes(name))
        archive_entry_copy_pathname(e.get(), KVEncodeName(name).constData());
    else
        archive_entry_set_pathname_utf8(e.get(), name.toUtf8().constData());
    if (S_ISLNK(st.st_mode)) {
        char target[PATH_MAX];
        const ssize_t n = ::readlink(source.constData(), target, sizeof(target) - 1);
        target[n > 0 ? n : 0] = 0;
        archive_entry_set_symlink(e.get(), target);
        archive_entry_set_size(e.get(), 0);
    } else if (!S_ISREG(st.st_mode)) {
        archive_entry_set_size(e.get(), 0);
    }
    if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode) && !S_ISLNK(st.st_mode)) {
        // Devices, pipes and sockets have no place in a ZIP archive: left out, never quietly.
        FLastError = aeCannotStore;
        FLastErrorText = Item.Source;
        return true;
    }
    if (archive_write_header(W, e.get()) < ARCHIVE_WARN) return Fail(W, WriteFailureCode(W), W);
    return !S_ISREG(st.st_mode) || WriteFileData(W, Item, source, Buffer, Done, Stop);
}

bool TKVArkCompressor::Create(const QString &Path, int Fd)
{
    FLastError = 0;
    FLastErrorText.clear();
    TWriter w(archive_write_new());
    if (!OpenWriter(w.get(), Path, Fd)) return false;
    std::vector<char> buffer(1 << 20);
    if (FBase && FBase->IsOpened() && !CopyBaseEntries(w.get(), buffer)) return false;

    quint64 done = 0;
    bool stop = false;
    for (const TItem &item : FItems) {
        if (!WriteItem(w.get(), item, buffer, done, stop)) return false;
        if (stop) break;
    }
    if (stop) {
        archive_write_close(w.get());
        FLastError = aeStopped;
        return false;
    }
    if (archive_write_close(w.get()) != ARCHIVE_OK) {
        FLastError = WriteFailureCode(w.get());
        FLastErrorText = QString::fromLocal8Bit(archive_error_string(w.get()));
        return false;
    }
    return FLastError == 0;
}
