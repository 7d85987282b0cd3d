#pragma once
// Renames where the file system takes neither no-replace renames nor links (FAT and exFAT through
// user-space drivers, the bridges to phones and shares). The new name is made first, which finds it
// taken or refused before the entry is touched, and taken only once it could be made. fusefat, a
// user-space FAT driver, loses what it is asked to rename in three ways, which are kept from it
// here: it drops the entry it renames onto a name it refuses, it renames a folder as a new empty
// one, and it stamps the time of the rename on the file. On it a folder is made anew under the new
// name and its entries go into it one by one, and every entry gets its times back.

#include <QtGlobal>

// The code of a naming (rename, link, mkdir, create) of Name in the folder Dir that failed with
// Errno. A drive that cannot hold the name answers as if something were missing or with EILSEQ
// (exfat-fuse), with EINVAL (the kernel's FAT and exFAT) or with EPERM (fusefat, which takes
// nothing beyond ASCII): that is InvalidName, never the source's fault, while the source
// (SourceThere) and the folder are still there.
quint32 KVNamingError(int Errno, bool SourceThere, int Dir, const char *Name);
// Renames FromName of FromDir to ToName of ToDir, which must be free; 0, or -1 with errno (EEXIST:
// the name is taken). A folder that cannot go whole stays where it was.
int KVRenameOntoFreeName(int FromDir, const char *FromName, int ToDir, const char *ToName);
// renameat, replacing a file at ToName, with the entry's times kept where renaming stamps them.
int KVRenameKeepingTimes(int FromDir, const char *FromName, int ToDir, const char *ToName);
