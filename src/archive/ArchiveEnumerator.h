#pragma once
// The pane's archive source: browses the inside of an archive file like a folder. The path is the
// archive's current folder, "/"-separated, empty at the root.

#include "panes/KVPaneSite.h"
#include "panes/sources/FileListEnumerator.h"

#include <memory>

class TKVArchive;

class TKVArchiveEnumerator : public TKVFileListEnumerator, public IKVArchiveSource
{
public:
    TKVArchiveEnumerator();
    ~TKVArchiveEnumerator() override;

    // Opens the archive for browsing; the outcome is the archive's GetLastError (non-zero: it did
    // not open). An empty name closes it.
    void SetArcFileName(const QString &Name) override;
    QString GetArcFileName() const override { return FArcFileName; }
    TKVArchive *Archive() const { return FArchive.get(); }
    // The open archive's last error; 1 when no archive is open.
    int ArchiveLastError() const override;
    void ExitArchive() override;

    bool SetPath(const QString &NewPath) override;
    QString GetPath() const override { return Path; }
    bool IsRoot() const override;
    int GetList(Kvfilelistview::TKVFileList *List) override;
    int GetImageIndex(int) override { return 0; }
    bool SetToParent() override { return SetPath(QStringLiteral("..")); }
    bool SetToRoot() override { return SetPath(QStringLiteral("/")); }
    bool GetDirList(const QString &Folder, QStringList &List) override;

    // Makes the pane's adapter create this source for archive mode.
    static void Register();

private:
    QString FArcFileName;
    std::unique_ptr<TKVArchive> FArchive;
};
