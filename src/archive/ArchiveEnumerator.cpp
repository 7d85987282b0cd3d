/*
 * Presents the inside of an archive file as a folder the pane can browse. SetArcFileName opens a
 * TKVArchive only for a name that exists and that GetArcType recognises. SetPath, SetToParent and
 * SetToRoot move through the archive, and Path always holds the folder the archive reports back.
 * GetList fills the pane's list with a ".." entry followed by the archive's entries. ExitArchive
 * drops the archive, its name and the path together. Register makes the adapter create this source
 * in archive mode.
 */
#include "archive/ArchiveEnumerator.h"

#include "archive/KVArchive.h"
#include "panes/filelist/KVFileList.h"
#include "panes/sources/ListAdapter.h"
#include "panes/sources/SourceKinds.h"

#include <QFile>
#include <QFileInfo>
#include <sys/stat.h>

using namespace Kvfilelistview;

TKVArchiveEnumerator::TKVArchiveEnumerator()
{
    Filter = QStringLiteral("*.*");
    IncludeHidden = false;
    ShowDriveList = false;
    Kind = skArchive;
}

TKVArchiveEnumerator::~TKVArchiveEnumerator() = default;

void TKVArchiveEnumerator::Register()
{
    TKVFileListAdapter::RegisterSource(amArchive, [] { return std::make_unique<TKVArchiveEnumerator>(); });
    // Points the KVArchiveTypeOf hook at GetArcType, widened to quint32.
    KVArchiveTypeOf = [](const QString &File) { return quint32(GetArcType(File)); };
}

int TKVArchiveEnumerator::ArchiveLastError() const
{
    return FArchive ? FArchive->GetLastError() : 1;
}

void TKVArchiveEnumerator::SetArcFileName(const QString &Name)
{
    // Names differ by case on this system: only the same name is the same archive.
    if (Name == FArcFileName) return;
    FArcFileName = Name;
    if (Name.isEmpty()) {
        FArchive.reset();
        return;
    }
    // lstat checks only that the name exists, without following a link; a missing name leaves no
    // name recorded.
    struct stat st;
    if (::lstat(KVEncodeName(Name).constData(), &st) != 0) {
        FArcFileName.clear();
        return;
    }
    // A recognised type replaces the open archive with a new one, and that new archive gets the
    // current password callback.
    if (GetArcType(Name) != atNone) {
        FArchive = std::make_unique<TKVArchive>();
        FArchive->OnGetPassword = OnGetPassword;
    }
    if (FArchive) {
        // Clearing Path first makes a newly opened archive start at its root, so IsRoot is true.
        Path.clear();
        FArchive->SetFileName(Name);
    } else {
        // No archive object means nothing opened, so GetArcFileName reports an empty name.
        FArcFileName.clear();
    }
}

void TKVArchiveEnumerator::ExitArchive()
{
    FArchive.reset();
    FArcFileName.clear();
    Path.clear();
}

bool TKVArchiveEnumerator::SetPath(const QString &NewPath)
{
    if (!FArchive) return false;
    if (!FArchive->SetCurrentDir(NewPath)) return false;
    // Path takes the archive's own current folder rather than NewPath, so a relative move like
    // ".." is stored in its resolved form.
    Path = FArchive->GetCurrentDir();
    return true;
}

bool TKVArchiveEnumerator::IsRoot() const
{
    // Both an empty path and "/" count as the root.
    return Path.isEmpty() || Path == QLatin1String("/");
}

int TKVArchiveEnumerator::GetList(TKVFileList *List)
{
    if (!FArchive) return 0;
    {
        // The update guard lives only inside this block, so it is destroyed before Count is read.
        TKVFileListUpdate update(List);
        List->Clear();
        std::vector<std::pair<QString, TKVArcFileItem *>> entries;
        FArchive->List(entries, true);
        TKVFileTime parentTime = 0;
        // At the root, ".." shows the archive file's own modification time; stat follows a link
        // here. Deeper down it shows the time of the current folder's record, and 0 when that
        // folder has no record.
        if (IsRoot()) {
            struct stat st;
            if (::stat(KVEncodeName(FArcFileName).constData(), &st) == 0)
                parentTime = KVFileTime::FromUnix(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
        } else if (const int f = FArchive->FFolders.IndexOf(Path); f >= 0) {
            parentTime = FArchive->FFolders.Item(f)->Time;
        }
        List->Add(QStringLiteral(".."), QString(), 0, parentTime, KVAttr::Directory);
        // Every entry is listed: the archive's own view applies no filter or hidden rule.
        for (const auto &[name, item] : entries)
            List->Add(name, item->Size, item->Time, item->Attr);
        DoAfterGetList(List);
    }
    return List->Count();
}

bool TKVArchiveEnumerator::GetDirList(const QString &, QStringList &)
{
    // Returns false for every folder, with no folder list.
    return false;
}
