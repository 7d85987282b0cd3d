/*
 * Lets the compression library read an xz file as already decompressed bytes, using liblzma's
 * multithreaded decoder. IsXzFile tests the file's magic bytes. OpenXzSource builds a TXzSource
 * holding the descriptor, the decoder and two 1 MiB buffers, then hands it to archive_read_open.
 * From then on the library calls ReadXz each time it needs more bytes and CloseXz once to free the
 * source. ReadXz reads the file a block at a time and decodes until it has some output.
 */
#include "archive/KVXzSource.h"

#include "shell/KVFileTypes.h"

#include <QString>
#include <QThread>
#include <archive.h>
#include <lzma.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <unistd.h>
#include <vector>

namespace KVArk {

namespace {

constexpr size_t InBlock = 1 << 20;
constexpr size_t OutBlock = 1 << 20;

// The state ReadXz and CloseXz share. InputEnded marks the end of the file; StreamEnded marks the
// end of the decoded stream.
struct TXzSource
{
    int Fd = -1;
    lzma_stream Stream = LZMA_STREAM_INIT;
    std::vector<uint8_t> In = std::vector<uint8_t>(InBlock);
    std::vector<uint8_t> Out = std::vector<uint8_t>(OutBlock);
    bool InputEnded = false;
    bool StreamEnded = false;

    // This also runs when OpenXzSource returns early through its unique_ptr, so a half-built
    // source still closes its descriptor and ends the decoder.
    ~TXzSource()
    {
        lzma_end(&Stream);
        if (Fd >= 0) ::close(Fd);
    }
};

const char *TextOf(lzma_ret Code)
{
    switch (Code) {
    case LZMA_MEM_ERROR:
    case LZMA_MEMLIMIT_ERROR:
        return "xz: out of memory";
    case LZMA_FORMAT_ERROR:
        return "xz: not an xz stream";
    case LZMA_OPTIONS_ERROR:
        return "xz: unsupported options";
    case LZMA_DATA_ERROR:
        return "xz: damaged data";
    case LZMA_BUF_ERROR:
        return "xz: truncated data";
    default:
        return "xz: decoder failure";
    }
}

la_ssize_t ReadXz(archive *A, void *Data, const void **Buffer)
{
    auto *source = static_cast<TXzSource *>(Data);
    // Once the decoder has reported the end, 0 tells the library there is no more data.
    if (source->StreamEnded) return 0;
    lzma_stream &s = source->Stream;
    s.next_out = source->Out.data();
    s.avail_out = source->Out.size();
    // Loops until at least one byte has been produced, because returning 0 would mean end of data
    // to the library. The input block is refilled only after the decoder has used all of it.
    while (s.avail_out == source->Out.size()) {
        if (s.avail_in == 0 && !source->InputEnded) {
            ssize_t n;
            do
                n = ::read(source->Fd, source->In.data(), source->In.size());
            while (n < 0 && errno == EINTR);
            if (n < 0) {
                archive_set_error(A, errno, "xz: cannot read the file");
                return -1;
            }
            // After a read of 0 bytes the decoder runs with LZMA_FINISH, so a file that is cut
            // short ends in an error from lzma_code rather than another read.
            if (n == 0) source->InputEnded = true;
            s.next_in = source->In.data();
            s.avail_in = size_t(n);
        }
        const lzma_ret r = lzma_code(&s, source->InputEnded ? LZMA_FINISH : LZMA_RUN);
        if (r == LZMA_STREAM_END) {
            source->StreamEnded = true;
            break;
        }
        if (r != LZMA_OK) {
            archive_set_error(A, EILSEQ, "%s", TextOf(r));
            return -1;
        }
    }
    *Buffer = source->Out.data();
    // The number of bytes produced; at stream end this can be fewer than OutBlock, and the next
    // call then returns 0.
    return la_ssize_t(source->Out.size() - s.avail_out);
}

int CloseXz(archive *, void *Data)
{
    delete static_cast<TXzSource *>(Data);
    return ARCHIVE_OK;
}

} // namespace

bool IsXzFile(const QString &Path)
{
    // O_NONBLOCK keeps the open of a FIFO from waiting for a writer; such a file reads short and
    // counts as not xz.
    const int fd = ::open(KVEncodeName(Path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    char head[6];
    const bool read = ::read(fd, head, sizeof(head)) == ssize_t(sizeof(head));
    ::close(fd);
    static const char magic[] = {'\xFD', '7', 'z', 'X', 'Z', '\0'};
    return read && std::memcmp(head, magic, sizeof(magic)) == 0;
}

bool OpenXzSource(archive *A, const QString &Path, QString &Error)
{
    auto source = std::make_unique<TXzSource>();
    source->Fd = ::open(KVEncodeName(Path).constData(), O_RDONLY | O_CLOEXEC);
    if (source->Fd < 0) {
        Error = QString::fromLocal8Bit(strerror(errno));
        return false;
    }
    lzma_mt options = {};
    options.flags = LZMA_CONCATENATED;
    // One decoder thread per core that Qt reports, and at least one.
    options.threads = uint32_t(qMax(1, QThread::idealThreadCount()));
    // Threads only while their buffers stay within a quarter of the memory; past that the decoder
    // goes on with one thread rather than failing.
    options.memlimit_threading = qMax<uint64_t>(lzma_physmem() / 4, 64u << 20);
    // With 16 GiB of memory the threading limit is 4 GiB; it never falls below 64 MiB. With no
    // stop limit, memory use never makes the decoder fail, it only drops to one thread.
    options.memlimit_stop = UINT64_MAX;
    const lzma_ret r = lzma_stream_decoder_mt(&source->Stream, &options);
    if (r != LZMA_OK) {
        Error = QString::fromLatin1(TextOf(r));
        return false;
    }
    // The library frees the source through the close callback from here on, also on failure.
    if (archive_read_open(A, source.release(), nullptr, ReadXz, CloseXz) != ARCHIVE_OK) {
        Error = QString::fromLocal8Bit(archive_error_string(A));
        return false;
    }
    return true;
}

} // namespace KVArk
