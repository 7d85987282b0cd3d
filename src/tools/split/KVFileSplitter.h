#pragma once
// The splitter: cuts a file into numbered pieces with a ".crc" information file beside them, and
// joins pieces back, byte for byte or as text files whose lines are concatenated. It runs on the
// caller's thread and reports through OnProgress, whose handler may set Cancel.
//
// Nothing it writes ever replaces an existing file: pieces and the information file are created
// new, and a join writes to a temporary name in the target's folder that is renamed to the target
// only when the join succeeded.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <functional>
#include <memory>

class TKVCrcFollower;

// The state argument of OnProgress. Order in one run: total bytes, piece count, then per piece a
// begin followed by one bytes event per block, then the end.
enum TKVFileProgressState : int {
    fpsPieceBegin = 0, // file name: the piece; value: the bytes it will hold (a join: its size)
    fpsBytes = 1,      // value: bytes written by the last block
    fpsEnd = 2,        // the run ended, also after a failure or a cancel
    fpsPieceCount = 3, // value: the number of pieces
    fpsTotalBytes = 4, // value: the source's size (a join: the sum of the pieces' sizes)
};

// What a text piece holds, as far as its bytes tell.
enum TKVTextEncoding : int {
    teASCII = 0,      // seven-bit bytes only
    teUTF16LE = 1,    // byte-order mark FF FE
    teUTF16BE = 2,    // byte-order mark FE FF
    teUTF8 = 3,       // byte-order mark EF BB BF, or valid UTF-8 with at least one non-ASCII byte
    teSingleByte = 4, // eight-bit text that is not valid UTF-8: some single-byte code page
};

// LastError of a binary join whose result has another size or CRC-32 than its information file
// records (the system's "file is corrupted" code).
constexpr qint32 KVJoinMismatch = 1392;

// The encoding of a text file from its whole contents; a file that cannot be read is ASCII.
TKVTextEncoding GetTextFileEncoding(const QString &Path);
TKVTextEncoding KVTextEncodingOf(QByteArrayView Bytes);
// True when the bytes hold at least one non-ASCII byte and all of them are valid UTF-8 (no
// overlong forms, no surrogates, nothing above U+10FFFF, no sequence cut off at the end).
bool IsTextUTF8(QByteArrayView Bytes);
// The same for a zero-terminated text.
bool IsTextUTF8(const char *Text);

// The n-th piece of a target (counted from 1): ".001" to ".999", then ".1000" and on.
QString KVPieceName(const QString &Target, int Number);

// What a ".crc" information file records.
struct TKVSplitInfo
{
    QString FileName; // the source's name, without its folder
    bool HasSize = false;
    quint64 Size = 0;
    bool HasCRC = false;
    quint32 CRC = 0;
};
// The information file of a split: "filename=", "size=" and "crc32=" lines, each ended by CR LF.
QByteArray KVSplitInfoText(const QString &FileName, quint64 Size, quint32 CRC);
// Reads an information file; false when it cannot be read or names no file, size or CRC.
bool KVReadSplitInfo(const QString &Path, TKVSplitInfo &Info);
// The information file that belongs beside a piece: its extension replaced by ".crc".
QString KVSplitInfoPathOf(const QString &PiecePath);

// A header another splitting tool writes at the start of its first piece: a file name, a blank,
// the decimal size of the whole file and a "/", within the first 255 bytes (up to a zero byte).
struct TKVForeignHeader
{
    QByteArray Name;  // the bytes before the blank
    quint64 Size = 0; // the digits between the blank and the slash
    int Length = 0;   // bytes up to and including the slash
};
// Reads such a header from the first bytes of a piece; false when they hold none.
bool KVParseForeignHeader(QByteArrayView Head, TKVForeignHeader &Header);
// The bytes a join skips at the start of the first piece: the header's length when the header
// proves itself (its size is exactly what the pieces hold after it), else 0.
int KVForeignHeaderLength(QByteArrayView Head, quint64 PiecesTotal);
// Reads a header of the full form from the start of Path; false when there is none.
bool KVReadForeignHeader(const QString &Path, TKVForeignHeader &Header);
// Reads the header at the start of Path as far as it goes (a size that is not a number reads as
// 0); either output may be null. Name and size stay empty and
// 0 when there is no header (or the file cannot be read); true when there is one.
bool GetRzJoinFileHeaderInfo(const QString &Path, QString *Name, quint64 *Size);

class TKVFileSplitter
{
public:
    using TProgressEvent = std::function<void(TKVFileSplitter *Sender, TKVFileProgressState State,
                                              const QString &FileName, quint64 Value)>;

    TKVFileSplitter() = default;

    QStringList Files; // the pieces to join, full paths, in join order
    TProgressEvent OnProgress;
    QString FileName;      // split: the file to split; join: the file to create
    quint64 SplitSize = 0; // bytes per piece
    // 0 for success; KVError::Cancelled after a cancel; else the code of the step that failed.
    // A split refused before anything was written: InvalidParameter (no piece size, or a file not
    // larger than one piece), FileExists (a piece or the information file is already there).
    // A binary join whose result differs from its information file: KVJoinMismatch (the file is
    // kept under the target's name; the information may be what is wrong).
    qint32 LastError = 0;
    quint32 BufferSize = 0xFFFF;
    bool Cancel = false;
    bool IsText = false;

    // After a binary join: whether an information file was found beside the first piece and the
    // result checked against it, with what the result holds.
    bool InfoChecked = false;
    TKVSplitInfo Info;
    quint64 JoinedSize = 0;
    quint32 JoinedCRC = 0;

    // Splits FileName into Target.001, Target.002, ... and Target.crc.
    bool Split(const QString &Target);
    // JoinText when IsText is set, else JoinBinary; the pieces in Files into FileName.
    bool Join();

    bool SplitBinary(const QString &Target);
    bool JoinBinary();
    bool JoinText();

private:
    void DoProgress(TKVFileProgressState State, const QString &Name, quint64 Value);
    // Checks Cancel after a block; true (and LastError set) when the run must stop.
    bool Cancelled();
    // Copies from In to Out until Limit bytes or the end of In, in the kernel where the file
    // systems allow, with one progress event per block of BufferSize bytes; a Follower learns how
    // far its file now reaches (Followed bytes before this copy, and what it copied). Stops at a
    // failure, or at a cancel after the bytes of one system call (LastError set); the bytes copied.
    quint64 CopyBlocks(int In, int Out, quint64 Limit, TKVCrcFollower *Follower, quint64 Followed);
    // The buffer for copies the kernel does not make, at least Size bytes.
    char *Buffer(qint64 Size);

    std::unique_ptr<char[]> FBuffer; // created on first use
    qint64 FBufferSize = 0;
};
