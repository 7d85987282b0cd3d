#pragma once
// Free functions over the local file system: path pieces, existence, sizes, times, drive names,
// CRC-32, starting programs and documents, and symbolic-link shortcuts. They keep no state.

#include "shell/KVFileTypes.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <stdexcept>

namespace pruvoShell {

// What a directory listing tells of one entry (lstat, or stat when links are followed).
struct TKVFindData
{
    quint32 Attributes = 0;
    TKVFileTime CreationTime = 0;
    TKVFileTime LastAccessTime = 0;
    TKVFileTime LastWriteTime = 0;
    qint64 Size = 0;
    QString FileName;
};

// --- paths ---------------------------------------------------------------------------------------
// RootPath, IsDriveReady, GetDriveName and GetVolumeSerial live with the mount table in
// shell/KVDriveList.h.
// Base and Part joined by "/" when Base contains a "/", else by "\"; one separator is dropped
// from the end of Base and from the start of Part.
QString PathAppendComponent(const QString &Base, const QString &Part);
// The one rule for a file name's extension: the text after its last dot, unless that dot is the
// first or the last character (".bashrc", "notes." have none), so every name shows whole and
// name + "." + extension always gives the name back. The dot's position, or -1 for no extension.
qsizetype ExtensionDotOf(QStringView FileName);
// Splits at ExtensionDotOf; without an extension Name is the whole text and Ext is empty.
void ParseFileName(const QString &FileName, QString &Name, QString &Ext);
// Path made absolute (against the current folder) with "." and ".." folded; empty stays empty.
QString CleanAbsolutePath(const QString &Path);
// True when Path lies strictly below Folder (whole components, case-sensitive, "." and ".." folded).
bool IsSubFolder(const QString &Folder, const QString &Path);

// --- existence and sizes -------------------------------------------------------------------------
bool FileExists(const QString &Path);   // any entry, a dangling link included
bool FolderExists(const QString &Path); // a folder or a link to one
bool IsDirectory(const QString &Path);
// Size of a file that can be opened for reading; 0 when it cannot (a folder, no access, missing).
// Ok tells a real 0 from a failure.
qint64 GetFileSize(const QString &Path, bool *Ok = nullptr);
// Folder walks reach any depth with a bounded number of open folders: at most this many stay
// open per walk, and a deeper walk comes back up through "..".
constexpr int KVScanOpenFolders = 64;
// Files (every entry that is not a folder) below Folder, links not followed, unreadable
// sub-folders skipped; -1 when Folder itself cannot be read. Complete (optional) is cleared when
// a part was left out: the process ran out of descriptors, or a folder moved away during the walk
// so that its parent could not be found again.
qint64 GetFileCountInFolder(const QString &Folder, bool *Complete = nullptr);
// Total size of those files; 0 when Folder itself cannot be read.
qint64 GetFolderSize(const QString &Folder, bool *Complete = nullptr);
// Both figures in one walk; false (and nothing counted) when Folder cannot be read.
bool ScanFolder(const QString &Folder, qint64 &FileCount, qint64 &TotalSize, bool *Complete = nullptr);
bool GetFindData(const QString &Path, TKVFindData &Data, bool FollowLinks = false);

// --- attributes and times ------------------------------------------------------------------------
// "____" with A, H, R, S in places 1 to 4 for archive, hidden, read-only and system.
QString GetAttrString(quint32 Attributes);
// The ten-letter permission text of an st_mode as "ls -l" writes it: the kind ("-", "d", "l",
// "p", "s", "c", "b"), then read, write and run for owner, group and others, with s/S and t/T
// for the set-id and sticky bits. Empty for 0 (no mode known).
QString GetPermissionString(quint32 Mode);
// Last-write time of an open file as local time; Local is unchanged (and false returned) on failure.
bool GetFileSystemTime(int Fd, QDateTime &Local);
// Last-write time of an entry (links not followed) as local time; unchanged when it is not found.
bool GetDirSystemTime(const QString &Path, QDateTime &Local);
// Last-write time of an entry in UTC; unchanged when it is not found.
bool GetFolderTime(const QString &Path, TKVFileTime &Time);
// Sets last-access and last-write time of an existing file (not a folder); creation time cannot
// be set here.
bool SetFileTime(const QString &Path, TKVFileTime Time);
// -1, 0, 1 as the last-write time of A is earlier, equal, later than B's; an unreadable time counts
// as 0 and clears Ok.
int CompareFileTime(const QString &A, const QString &B, bool *Ok = nullptr);
// Mode 0 "yyyy-MM-dd", mode 1 "HH:mm", any other mode "yyyy-MM-dd HH:mm", in the local time of
// that moment.
QString FormatFileTime(TKVFileTime Time, int Mode);

// --- checksums ----------------------------------------------------------------------------------
// Advances a running CRC-32 (start 0xFFFFFFFF, complement at the end).
quint32 UpdateCRC32(quint32 Crc, const void *Buffer, qint64 Length);
// CRC-32 of the whole regular file; 0 with Ok cleared when it cannot be opened or read to the
// end, or is not a regular file (a device or pipe: Error gets KVError::BadFileType).
quint32 GetFileCRC32(const QString &Path, bool *Ok = nullptr, quint32 *Error = nullptr);

// --- names ----------------------------------------------------------------------------------------
// The absolute, cleaned form of a path; empty when it is not absolute or does not exist.
QString SHGetIDListFromPath(const QString &Path);
// The name shown for a path: its last component; a drive root shows its volume name.
QString SHGetDisplayName(const QString &Path);

// --- programs and documents ------------------------------------------------------------------------
// True for a file with an executable bit and an executable content type.
bool IsProgramFile(const QString &Path);
// Opens a document with its associated application, or starts a program with the arguments.
// A bare name (no "/") is looked up on PATH only; a relative path is taken in WorkDir.
// Parameters are split like a command line (quotes group) but never run through a shell. With
// Wait, the event loop keeps running until the program ends or the application quits. False when
// nothing was started: for a document, when no application for its type can be started here.
bool ExecuteFile(const QString &File, const QString &Parameters, const QString &WorkDir, bool Wait);
bool ExecuteFile(const QString &File, const QStringList &Arguments, const QString &WorkDir, bool Wait);

// Raised when the file system refuses what a shell item was asked to do; what() names the action.
class EKVShellError : public std::runtime_error
{
public:
    EKVShellError(const char *Action, quint32 Code) : std::runtime_error(Action), Code(Code) {}
    quint32 Code; // KVError code of the refusal
};

// One path node of a folder tree. A root node has no parent and holds its absolute path as its
// relative name; every other node holds one name component below its parent.
class TKVShellFolder
{
public:
    // Properties bits
    static constexpr quint8 PropGhosted = 0x01; // hidden name, drawn ghosted
    static constexpr quint8 PropLink = 0x02;
    static constexpr quint8 PropReadOnly = 0x04;
    static constexpr quint8 PropShared = 0x08; // never set here
    static constexpr quint8 PropFileSystem = 0x10;
    static constexpr quint8 PropFolder = 0x20; // contains file-system items
    static constexpr quint8 PropRemovable = 0x40;
    static constexpr quint8 PropValidate = 0x80; // never set here
    // Capabilities bits
    static constexpr quint8 CanCopy = 0x01;
    static constexpr quint8 CanDelete = 0x02;
    static constexpr quint8 CanLink = 0x04;
    static constexpr quint8 CanMove = 0x08;
    static constexpr quint8 CanRename = 0x10;
    static constexpr quint8 DropTarget = 0x20;
    static constexpr quint8 HasPropSheet = 0x40;

    TKVShellFolder(TKVShellFolder *Parent, const QString &RelativeName);
    virtual ~TKVShellFolder() = default;
    TKVShellFolder(const TKVShellFolder &) = delete;
    TKVShellFolder &operator=(const TKVShellFolder &) = delete;

    QString RelativeIDList;           // the name below the parent; a root's absolute path
    QString AbsoluteIDList;           // the parent's path joined with RelativeIDList
    TKVShellFolder *Parent = nullptr; // not owned
    int Level = 0;                    // ancestors above Parent

    // The folder that holds this item.
    QString ParentShellFolder() const;
    QString PathName() const { return AbsoluteIDList; }
    QString DisplayName() const;
    quint8 Properties() const;
    quint8 Capabilities() const;
    bool SubFolders() const;
    bool IsFolder() const;
    // Renames within the same folder; false without the rename capability. Raises EKVShellError
    // ("Rename") when the name is refused, an entry of that name exists or the rename fails.
    bool Rename(const QString &NewName);
};

} // namespace pruvoShell

// Creates a symbolic link to Target in Folder, named after Target's last component followed by
// ".lnk". An existing link of that name is replaced; any other existing entry is left alone and
// AlreadyExists comes back; a link that would lead back to itself is refused (InvalidParameter).
// Returns a KVError code (0 on success).
quint32 CreateShortcut(const QString &Target, const QString &Folder);
// The absolute target of a symbolic link, resolved through every further link; empty when Path is
// not a link or its target does not exist. FindData (optional) describes the target.
QString GetShortcutTarget(const QString &Path, pruvoShell::TKVFindData *FindData = nullptr);
