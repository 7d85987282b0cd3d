#pragma once
// Our own interface to the compression library (libarchive): open an archive with a password, list
// its entries, extract all or a list of them through events, and write ZIP archives. Formats the
// library cannot read (ARJ, ALZ, encrypted 7z) are read through the outside tool of the system where
// one is installed; entries always land through the same checks.

#include "shell/KVFileTypes.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>

struct archive;
struct archive_entry;
#include <vector>

namespace KVArk {
// Error codes of the library interface; they choose the error texts of the archive object.
enum TKVArkError : int {
    aeNone = 0,
    aeCannotOpenFile = 1,
    aeCannotFindNextVolume = 24,
    aeExtractFailed = 25,
    aePasswordNeeded = 32,
    aeInvalidPassword = 33,
    aeWriteFailed = 48,
    aeGeneral = 70,
    aeUnsupportedArchive = 72,
    aeDiskIsFull = 84,
    aeCannotReadFile = 258,
    aeCannotCreateFile = 1025,
    aeUnsafeEntry = 4096,    // an entry that would be written outside the destination was refused
    aeToolFailed = 4097,     // the outside tool could not be started or failed
    aeStopped = 4098,        // a callback asked to stop
    aeSpecialEntry = 4099,   // a device, FIFO or socket entry, skipped
    aeNameNotCarried = 4100, // a chosen path the outside archiver cannot be handed exactly
    aeCannotStore = 4101,    // a chosen entry of a kind the archive cannot hold (a socket, say)
    aeNameRefused = 4102,    // the drive extracted onto takes no entry of that name (a stick)
};

enum TKVArkOverwrite : int { owOverwrite = 0, owSkip = 1 };

// Why a password is asked: apInvalid after a wrong one; apAgain when any known one may serve.
enum TKVArkPasswordAsk : int { apNeeded = 0, apInvalid = 1, apAgain = 2 };

enum TKVArkPasswordResult : int { prGoOn = 0, prCancel = 1 };

// How the entries are read.
enum TKVArkBackend : int { abLibrary = 0, ab7z = 1, abArj = 2, abUnalz = 3 };
} // namespace KVArk

// One entry as the library reports it.
struct TKVArkEntry
{
    QString Path;     // "/"-separated as stored, without a trailing "/"
    quint64 Size = 0; // uncompressed
    quint64 PackedSize = 0;
    quint32 Attr = 0;     // KVAttr bits: 0x10 folder, 0x400 link
    TKVFileTime Time = 0; // last write, UTC
    bool Encrypted = false;
    bool HardLink = false; // LinkTarget names another entry
    bool Special = false;  // a device, FIFO or socket: listed, never created
    QString LinkTarget;    // of a symbolic or hard link
    int Header = -1;       // its place among the library reader's headers
};

// The library's callbacks. A stop flag set to true ends the running operation.
class IKVArkEvent
{
public:
    virtual ~IKVArkEvent() = default;
    virtual void OnOpening(const TKVArkEntry *Entry, float Progress, bool &Stop) = 0;
    virtual void OnStartFile(const TKVArkEntry &Entry, bool &Stop) = 0;
    virtual void OnProgressFile(float WholePercent, bool &Stop) = 0;
    virtual void OnCompleteFile(const TKVArkEntry &Entry, int Error) = 0;
    virtual void OnError(int Error, const TKVArkEntry *Entry) = 0;
    virtual void OnMultiVolumeFileChanged(const QString &Path) = 0;
    virtual void OnAskOverwrite(const TKVArkEntry &Entry, const QString &Existing,
                                KVArk::TKVArkOverwrite &Mode) = 0;
    virtual void OnAskPassword(const TKVArkEntry *Entry, KVArk::TKVArkPasswordAsk Ask,
                               KVArk::TKVArkPasswordResult &Result, QByteArray &Password) = 0;
};

class TKVArkLib
{
public:
    TKVArkLib();
    ~TKVArkLib();
    TKVArkLib(const TKVArkLib &) = delete;
    TKVArkLib &operator=(const TKVArkLib &) = delete;

    void SetEvent(IKVArkEvent *Event) { FEvent = Event; }
    // Opens the archive (every volume of a split one) and reads its entries; the password is UTF-8.
    // A compressed stream (a tar.xz and the like) is only checked here: its entries are read on
    // first use, or while ExtractAllTo writes them, so that extracting it all takes one pass.
    bool Open(const QString &Path, const QByteArray &Password = QByteArray());
    // Reads the entries now when Open left that for later; false (with the error set) when the
    // archive turns out damaged.
    bool ReadEntries();
    int GetLastError() const { return FLastError; }
    // The library's own words for the last failure, for tests and logs.
    QString GetLastErrorText() const { return FLastErrorText; }
    bool IsOpened() const { return FOpened; }
    void Close();

    int GetFileItemCount() const;
    const TKVArkEntry &GetFileItem(int Index) const;
    bool IsEncryptedArchive() const;
    QString GetFilePathName() const { return FPath; }
    QStringList GetVolumes() const { return FVolumes; }
    KVArk::TKVArkBackend GetBackend() const { return FBackend; }
    QByteArray GetPassword() const { return FPassword; }
    void SetPassword(const QByteArray &Password) { FPassword = Password; }

    void AddIndex2ExtractList(int Index);
    int GetExtractListCount() const { return int(FExtractList.size()); }
    void ClearExtractList() { FExtractList.clear(); }
    // Both write only inside Folder (created when missing); true when every wanted entry was
    // written or deliberately skipped.
    bool ExtractAllTo(const QString &Folder);
    bool ExtractMultiFileTo(const QString &Folder);
    // Entries refused because they would land outside the destination, by stored path.
    QStringList GetRefused() const { return FRefused; }
    // Device, FIFO and socket entries passed over by the last extraction.
    QStringList GetSkipped() const { return FSkipped; }

    // The outside program used for a backend; tests point these at fakes.
    static QString ToolProgram(KVArk::TKVArkBackend Backend);
    static void SetToolProgram(KVArk::TKVArkBackend Backend, const QString &Program);

private:
    friend class TKVArkCompressor;
    bool OpenWithLibrary();
    bool OpenWithTool(KVArk::TKVArkBackend Backend);
    bool Extract(const QString &Folder, const std::vector<bool> &Wanted);
    bool ExtractWithLibrary(const QString &Root, const std::vector<bool> &Wanted);
    // One pass over the headers from the first wanted one (First) on; Retry is set to the entry
    // whose encrypted data failed once a new password was given, to go again from there.
    bool ExtractPass(const QString &Root, const std::vector<bool> &Wanted, int First, int &Retry,
                     QStringList &Links, quint64 &DoneBytes, quint64 TotalBytes);
    struct TPass;
    // Writes one entry of a pass; an error code, or -1 to go again from it with a new password.
    int WriteEntry(TPass &Pass, archive_entry *E, const TKVArkEntry &Entry);
    // Copies the entry's data blocks; DataFailed when the archive's own data was bad.
    int CopyEntryData(TPass &Pass, bool &DataFailed);
    // Reads every header into the entries; with MayDefer a compressed stream is only checked.
    bool ReadHeaders(bool MayDefer);
    bool ExtractWithTool(const QString &Root, const std::vector<bool> &Wanted);
    // Checks the password on the first wanted encrypted entry, asking again while it is wrong.
    bool EnsurePassword(const std::vector<bool> &Wanted);
    int TryPassword(int EntryIndex);
    void Fail(int Code, const QString &Text = QString());

    IKVArkEvent *FEvent = nullptr;
    QString FPath;
    QStringList FVolumes;
    QByteArray FPassword;
    bool FOpened = false;
    int FLastError = 0;
    QString FLastErrorText;
    KVArk::TKVArkBackend FBackend = KVArk::abLibrary;
    std::vector<TKVArkEntry> FEntries;
    std::vector<int> FExtractList;
    QStringList FRefused;
    QStringList FSkipped;
    QByteArray FHeaderCharset; // the reader's "hdrcharset" for LZH names, when they needed one
    bool FListed = true;       // false while a stream's entries are still to be read
};

// Writes a ZIP archive: new files, plus the entries of an opened archive not replaced by them.
class TKVArkCompressor
{
public:
    TKVArkCompressor();
    ~TKVArkCompressor();
    TKVArkCompressor(const TKVArkCompressor &) = delete;
    TKVArkCompressor &operator=(const TKVArkCompressor &) = delete;

    void SetArchiveBase(TKVArkLib *Base) { FBase = Base; }
    void SetEvent(IKVArkEvent *Event) { FEvent = Event; }
    // Level: 9 best, -1 normal, 0 fastest. The password is UTF-8; empty writes no encryption.
    void SetOption(int Level, const QByteArray &Password);
    bool AddFileItem(const QString &SourcePath, const QString &NameInArchive);
    quint64 GetTotalSize() const { return FTotalSize; }
    int GetFileCount() const { return int(FItems.size()); }
    // Non-zero error code from GetLastError when it fails; the target is then incomplete.
    bool CreateArchive(const QString &Path);
    // The same into a file the caller created and opened for writing (it stays open).
    bool CreateArchive(int Fd);
    int GetLastError() const { return FLastError; }
    QString GetLastErrorText() const { return FLastErrorText; }

private:
    struct TItem
    {
        QString Source;
        QString Name;
    };
    bool Create(const QString &Path, int Fd);
    // Sets the writer's format and options and opens its target; false with the error recorded.
    bool OpenWriter(archive *W, const QString &Path, int Fd);
    // The opened archive's entries, each read and written again unless a new file replaces it.
    bool CopyBaseEntries(archive *W, std::vector<char> &Buffer);
    // One new file; false when the archive cannot go on, Stop when the user stopped.
    bool WriteItem(archive *W, const TItem &Item, std::vector<char> &Buffer, quint64 &Done, bool &Stop);
    bool WriteFileData(archive *W, const TItem &Item, const QByteArray &Source, std::vector<char> &Buffer,
                       quint64 &Done, bool &Stop);
    // Records the error of From, closes the writer and returns false.
    bool Fail(archive *W, int Code, archive *From);
    IKVArkEvent *FEvent = nullptr;
    TKVArkLib *FBase = nullptr;
    int FLevel = -1;
    QByteArray FPassword;
    std::vector<TItem> FItems;
    quint64 FTotalSize = 0;
    int FLastError = 0;
    QString FLastErrorText;
};

namespace KVArk {
// The volumes of a split archive in order, beginning with the first; a single file alone.
QStringList VolumesOf(const QString &Path);
} // namespace KVArk
