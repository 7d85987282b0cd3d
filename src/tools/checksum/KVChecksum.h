#pragma once
// Checksums of one whole regular file: CRC-32 (eight upper-case hex digits), MD5 and SHA-1 (lower-case
// hex). A file that cannot be opened or read to its end gives no text at all, never the sum of the
// part that was read.

#include <QString>

#include <functional>

namespace Korvabine {

enum TKVChecksumKind : int { ckCRC32 = 0, ckMD5 = 1, ckSHA1 = 2 };

struct TKVChecksumResult
{
    QString Text;      // empty after any failure
    quint32 Error = 0; // KVError code of the failure
    bool Ok() const { return !Text.isEmpty(); }
};

// Path must be absolute: a relative one (such as an entry's path inside an archive) gives no sum.
// Continue is asked before every block; false stops the sum (Error Cancelled, no text). Another
// kind than the three computes nothing (InvalidParameter).
TKVChecksumResult KVFileChecksum(const QString &Path, int Kind, const std::function<bool()> &Continue = {});
// The window's caption for a kind: "CRC", "MD5", "SHA1"; empty for any other.
QString KVChecksumCaption(int Kind);

} // namespace Korvabine
