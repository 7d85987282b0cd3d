#pragma once
// What every file source of a pane implements (local disk, archive, remote folder): it stands at
// a path, moves, and fills a TKVFileList with the entries there. The pane's adapter holds one
// source per kind and never needs to know which classes they are.

#include "panes/sources/SourceKinds.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>

class QObject;

namespace Kvfilelistview {
class TKVFileList;
}

class TKVFileListEnumerator;

using TKVAfterGetListEvent =
    std::function<void(TKVFileListEnumerator *Sender, Kvfilelistview::TKVFileList *List)>;
// Around each step of a read that goes on after GetList: Before just ahead of the entries going in,
// then again with Before false once they are in and sorted; Done on the last step.
using TKVListGrowEvent = std::function<void(TKVFileListEnumerator *Sender, Kvfilelistview::TKVFileList *List,
                                            bool Before, bool Done)>;
// Asked by an archive object (Sender) for the password of ArchiveName; the handler fills Password
// or sets Cancel.
using TKVGetPasswordEvent =
    std::function<void(void *Sender, const QString &ArchiveName, QByteArray &Password, bool &Cancel)>;

class TKVFileListEnumerator
{
public:
    virtual ~TKVFileListEnumerator() = default;

    TKVGetPasswordEvent OnGetPassword;   // handed to each archive the archive source opens
    TKVAfterGetListEvent OnAfterGetList; // after the entries are in, before the list sorts
    // Set, it lets a source hand back a large folder early and add the rest in steps on this
    // thread; unset, GetList returns the whole folder.
    TKVListGrowEvent OnListGrow;
    // Asked before each such step; false puts it off to a later tick (a window not yet drawn
    // comes first).
    std::function<bool()> OnMayGrow;
    // Asked by GetList; true while the pane has never been drawn: a large folder is then handed
    // back at its first few thousand entries, whatever the clock says, so the window shows first.
    std::function<bool()> OnUndrawn;
    TKVSourceKind Kind = skDisk; // set by each source's constructor
    QString Path;
    QString Filter; // masks separated by ";"
    bool IncludeHidden = false;
    bool ShowDriveList = false;
    // The pane's list control, set by the adapter at every switch; the remote source owns its
    // keep-alive timer by it.
    QObject *TimerOwner = nullptr;
    // Why the last SetPath or GetList fell short, as a KVError code; 0 when they did not.
    // A folder that cannot be read lists as ".." alone, and this tells the pane why.
    quint32 LastError = 0;

    virtual bool SetPath(const QString &NewPath) = 0;
    virtual QString GetPath() const = 0;
    virtual bool IsRoot() const = 0;
    // Replaces the list's entries with those of the current path; the list's count afterwards.
    virtual int GetList(Kvfilelistview::TKVFileList *List) = 0;
    virtual int GetImageIndex(int Index) = 0;
    virtual bool SetToParent() = 0;
    virtual bool SetToRoot() = 0;
    // The sub-folder names of a folder, for the path bar's drop-down; the archive and remote
    // sources answer it, the disk source has no use for it.
    virtual bool GetDirList(const QString &Folder, QStringList &List);
    // True while entries of the last GetList are still coming.
    virtual bool Reading() const { return false; }
    // Ends such a read: what was read stays listed, and OnListGrow hears of the last step.
    virtual void StopReading() {}

protected:
    void DoAfterGetList(Kvfilelistview::TKVFileList *List);
};
