// The counting before a file job works: files, bytes and the per-source records.

#include "operations/KVFileOperation.h"

#include "operations/KVFileAt.h"
#include "shell/KVFileTypes.h"

#include <sys/stat.h>

namespace Korvabine {

void TKVFileOperation::Prepare()
{
    FCounter.Reset();
    FResults.assign(size_t(FSrcList.size()), KVOpResult::NotProcessed);
    FSrcInfo.clear();
    FSrcInfo.resize(size_t(FSrcList.size()));
    FKept.Clear();
    GetFileListToWork();
}

void TKVFileOperation::GetFileListToWork()
{
    quint64 &bytes = FCounter.FTotalBytes;
    int &count = FCounter.FTotalCount;
    bytes = 0;
    count = 0;
    const bool shred = FOptions & ofShred;
    auto folderRecord = [&](int i, const QString &src) {
        auto record = std::make_unique<TKVSrcFileInfo>();
        record->IsFolder = true;
        record->Files = std::make_unique<QStringList>();
        record->TargetFolder = TargetFolderOf(i);
        record->RootError = GetFileListInDir(src, record.get(), &record->Size, &record->FileCount);
        bytes += record->Size;
        count += record->FileCount;
        FSrcInfo[size_t(i)] = std::move(record);
    };
    for (int i = 0; i < FSrcList.size() && !FCancel.IsCancelled(); ++i) {
        const QString src = FSrcList.at(i);
        const TKVEntryStat st = KVStatEntry(src);
        switch (FOperationType) {
        case otCopy:
            if (st.IsFolder)
                folderRecord(i, src);
            else {
                bytes += quint64(st.Size);
                ++count;
            }
            break;
        case otMove: {
            const QString dest = DestOf(i);
            const bool same = st.Exists && KVSameDevice(src, KVFolderPart(dest));
            if (same && (!st.IsFolder || !KVStatEntry(dest).Exists)) {
                // One rename moves it, whatever its size.
                auto record = std::make_unique<TKVSrcFileInfo>();
                record->Size = 4000;
                record->FileCount = 1;
                record->SameVolume = true;
                bytes += record->Size;
                count += 1;
                FSrcInfo[size_t(i)] = std::move(record);
            } else if (st.IsFolder) {
                folderRecord(i, src);
            } else {
                auto record = std::make_unique<TKVSrcFileInfo>();
                record->Size = quint64(st.Size);
                record->FileCount = 1;
                bytes += record->Size;
                count += 1;
                FSrcInfo[size_t(i)] = std::move(record);
            }
            break;
        }
        case otDelete:
            // A found source is one file, whatever stands at its path now.
            if (st.IsFolder && !FoundSource(i)) {
                auto record = std::make_unique<TKVSrcFileInfo>();
                record->IsFolder = true;
                record->RootError = CountForDelete(src, *record);
                if (!shred) record->Size = quint64(record->FileCount);
                bytes += record->Size;
                count += record->FileCount;
                FSrcInfo[size_t(i)] = std::move(record);
            } else {
                ++count;
                bytes += shred ? quint64(st.Size) : 1;
            }
            break;
        default:
            break;
        }
    }
    // A plain delete or recycle counts files on its bar.
    if (FOperationType == otDelete && !shred) bytes = quint64(count);
}

QString TKVFileOperation::DestOf(int Index) const
{
    return (FOptions & ofDestNames) ? FDestNames.value(Index)
                                    : KVJoinPath(FDestPath, KVFileNamePart(FSrcList.at(Index)));
}

TKVEntryId TKVFileOperation::TargetFolderOf(int Index) const
{
    QString folder = KVFolderPart(DestOf(Index));
    if (folder.isEmpty()) folder = QStringLiteral(".");
    struct stat st;
    // A target folder that is not there yet is judged by the nearest one that is.
    while (!FileAt::statAt(folder, st, true)) {
        const QString up = KVFolderPart(folder);
        if (up.isEmpty() || up == folder) return TKVEntryId();
        folder = up;
    }
    return TKVEntryId{quint64(st.st_dev), quint64(st.st_ino)};
}

quint32 TKVFileOperation::GetFileListInDir(const QString &Folder, TKVSrcFileInfo *Record, quint64 *Bytes,
                                           int *Count)
{
    std::vector<TKVDirEntry> entries;
    quint32 err = 0;
    TKVEntryId self;
    if (!KVListFolder(Folder, entries, &err, lfSizes, &self.Device, &self.Inode))
        return err ? err : KVError::AccessDenied;
    // Compared as the walk enters each folder, so no mount or link on the target's side hides it.
    if (Record && self == Record->TargetFolder) Record->HoldsTargetFolder = true;
    for (const TKVDirEntry &e : entries) {
        if (FCancel.IsCancelled()) return 0;
        // A count alone needs no path for a file.
        const bool listed = Record && Record->Files;
        const QString path = e.IsFolder || listed ? KVJoinPath(Folder, e.Name) : QString();
        if (e.IsFolder) {
            int index = -1;
            if (listed) {
                Record->Files->append(path);
                Record->IsDir.push_back(1);
                index = int(Record->Files->size()) - 1;
            }
            // A folder that cannot be listed stays in the list with its error, for the walk to report.
            const quint32 inner = GetFileListInDir(path, Record, Bytes, Count);
            if (inner && index >= 0) Record->ListErrors.insert(index, inner);
        } else {
            if (listed) {
                Record->Files->append(path);
                Record->IsDir.push_back(0);
            }
            if (Count) ++*Count;
            if (Bytes) *Bytes += quint64(e.Size);
        }
    }
    return 0;
}

} // namespace Korvabine
