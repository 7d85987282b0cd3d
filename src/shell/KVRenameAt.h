#pragma once
// Renames where the file system takes neither no-replace renames nor links (FAT and exFAT through
// user-space drivers, the bridges to phones and shares): a name is taken only once it is known to
// be free. fusefat, a user-space FAT driver, loses what it is asked to rename in three ways, which
// are kept from it here: it drops the entry it renames onto a name it refuses, it renames a folder
// as a new empty one, and it stamps the time of the rename on the file. So a name a stick may
// refuse is made first, which finds it refused before the entry is touched, and on fusefat a
// folder goes to its new name as a folder made anew that its entries go into one by one, every
// entry getting its times back.

#include <QString>
#include <QtGlobal>

// The code of a naming (rename, link, mkdir, create) of Name in the folder Dir that failed with
// Errno. A drive that cannot hold the name answers as if something were missing or with EILSEQ
// (exfat-fuse), with EINVAL (the kernel's FAT and exFAT) or with EPERM (fusefat, which takes
// nothing beyond ASCII): that is InvalidName, never the source's fault, while the source
// (SourceThere) and the folder are still there.
quint32 KVNamingError(int Errno, bool SourceThere, int Dir, const char *Name);
// What the user is told of a name a drive refused (InvalidName from KVNamingError), as plain text:
// that the drive does not accept it, and the characters sticks take in no name. With a Path, that
// path is its first line.
QString KVNameNotAcceptedText(const QString &Path = QString());
// The drive the folder of Name (in Dir) lies on refuses Name for a new entry, found before anything
// is written under it: a name a stick may refuse is made and removed at once, as
// KVRenameOntoFreeName makes it first. An entry of that name already there, or any other failure,
// is no refusal: the writing that follows meets it.
bool KVDriveRefusesName(int Dir, const char *Name);
// The code of a write or a creation on the drive of Fd that failed with Errno; End: where the write
// would have ended (-1: not a write). fusefat answers a full drive, and a write beyond 2 GB, with
// EPERM: a user-space drive is told as full where it has no room left, and the file as too large
// for it where the write went beyond 2 GB, not as a refusal.
quint32 KVDriveError(int Errno, int Fd, qint64 End = -1);
// Renames FromName of FromDir to ToName of ToDir, which must be free; 0, or -1 with errno (EEXIST:
// the name is taken). A folder that cannot go whole stays where it was.
int KVRenameOntoFreeName(int FromDir, const char *FromName, int ToDir, const char *ToName);
// renameat, replacing a file at ToName, with the entry's times kept where renaming stamps them.
int KVRenameKeepingTimes(int FromDir, const char *FromName, int ToDir, const char *ToName);
