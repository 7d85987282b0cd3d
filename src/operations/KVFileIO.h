#pragma once
// The file-system steps of the file jobs, without threads or dialogs: exclusive copies with
// progress, replacing copies through a temporary name, moves that never replace, folder listing,
// zero-filling and name drawing. Links are never followed. Every function answers 0 or a stored
// error code (shell/KVFileTypes.h).

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <functional>
#include <vector>

namespace Korvabine {

// The bytes of a path for a system call, and back.
QByteArray KVNativePath(const QString &Path);
QString KVPathFromNative(const QByteArray &Bytes);

// Called after every chunk with the file's size and the bytes written so far; false cancels.
using TKVChunkProgress = std::function<bool(qint64 Size, qint64 Done)>;

// What lstat tells the engines of one entry.
struct TKVEntryStat
{
    bool Exists = false;
    bool IsFolder = false; // a real folder, never a link to one
    bool IsLink = false;
    qint64 Size = 0;
    quint64 Device = 0;
    quint64 Inode = 0;
    quint32 Attributes = 0; // the program's attribute word
    qint64 MTimeSec = 0;
    qint64 MTimeNsec = 0;
};
TKVEntryStat KVStatEntry(const QString &Path);
// Same device: the source's st_dev against that of the folder the target goes into.
bool KVSameDevice(const QString &Source, const QString &TargetFolder);
// Both paths name the same file (device and inode), links not followed.
bool KVSameFile(const QString &A, const QString &B);

// Copies a file, a link (as a link) or a fifo to Target, which is created exclusively: an
// existing Target gives AlreadyExists and is never touched. Mode and modification time are kept.
// On a failure or cancel (RequestAborted) only the partial Target this call created is removed.
quint32 KVCopyEntryExclusive(const QString &Source, const QString &Target, const TKVChunkProgress &Progress);
// Replaces an existing Target: the copy goes to a free temporary name in Target's folder and is
// renamed over Target only once complete, so a failed copy leaves the old Target as it was.
quint32 KVCopyEntryReplacing(const QString &Source, const QString &Target, const TKVChunkProgress &Progress);

// Moves within one device without ever replacing: renameat2(RENAME_NOREPLACE), for files on file
// systems without it link + unlink. NotSameDevice when the two are on different devices.
quint32 KVMoveNoReplace(const QString &Source, const QString &Target);
// Moves a file over an existing Target on the same device (the user chose to overwrite it).
quint32 KVMoveReplacing(const QString &Source, const QString &Target);

// Removes a file or a link (never what it points to).
quint32 KVRemoveFile(const QString &Path);
// Removes an empty folder.
quint32 KVRemoveFolder(const QString &Path);
// Creates a folder; an existing folder of that name is not an error.
quint32 KVMakeFolder(const QString &Path, quint32 Mode = 0777);

// One entry of a folder listing.
struct TKVDirEntry
{
    QString Name;
    bool IsFolder = false; // a real folder; links are never folders here
    qint64 Size = 0;       // files only, when sizes were asked for
};
// Lists a folder's entries without "." and ".."; false when it cannot be opened.
bool KVListFolder(const QString &Folder, std::vector<TKVDirEntry> &Entries, quint32 *Error = nullptr,
                  bool WantSizes = false);
// Gives a folder the mode and modification time of another (after its contents were written).
quint32 KVCopyFolderAttributes(const QString &Source, const QString &Target);

// Overwrites a file with zero blocks of BlockSize bytes from its start until the whole size is
// covered, then syncs it to the disk and only then truncates it to 0 bytes. Fails without writing
// when the file cannot be opened; a failed write or a cancel leaves the file as it now is.
quint32 KVZeroFillFile(const QString &Path, const TKVChunkProgress &Progress, qint64 BlockSize = 0xFFFF);

// A free name in Path's folder: 8 capitals "A" to "Y", one more for as long as the name is taken.
QString GetRandomFileName(const QString &Path);

// Joins a folder and a name with "/".
QString KVJoinPath(const QString &Folder, const QString &Name);
// The last component of a path, and the folder part without trailing "/".
QString KVFileNamePart(const QString &Path);
QString KVFolderPart(const QString &Path);

} // namespace Korvabine
