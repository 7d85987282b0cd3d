#pragma once
// Descriptor-level reading and writing the file tools share: a descriptor closed on every way
// out, and reads and writes that carry on after short counts and interruptions.

#include <QByteArray>
#include <QString>
#include <QtGlobal>

namespace Korvabine {

// Closes a descriptor on every way out.
class TKVFd
{
public:
    explicit TKVFd(int Value) : Fd(Value) {}
    ~TKVFd();
    TKVFd(const TKVFd &) = delete;
    TKVFd &operator=(const TKVFd &) = delete;
    // Closes now; the error code of a close that fails (a write-back the file system refused).
    quint32 Close();

    int Fd = -1;
};

// Fills up to Size bytes; fewer only at the end of the file. -1 when a read fails (Error, when
// given, gets its code).
qint64 KVReadFull(int Fd, char *Data, qint64 Size, quint32 *Error = nullptr);
// Writes all Size bytes; 0 or the error code.
quint32 KVWriteAll(int Fd, const char *Data, qint64 Size);
// Writes the file Path whole or not at all: a failed write leaves any earlier file of that name
// as it was, and nothing of its own behind. False with the reason in Error (plain text).
bool KVSaveWholeFile(const QString &Path, const QByteArray &Bytes, QString *Error);

} // namespace Korvabine
