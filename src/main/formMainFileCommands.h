#pragma once
// The commands that rename and create entries of the active pane: rename one by one (or a drive's
// volume label), multi-rename, new folder and new empty file, with the folder-tree cache and the
// file comments following every rename; and the key editors' window, the shortcut overview.

#include "main/KVMainServicesIntf.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class TKVShortCutList;
class TKorvabineView;

class TKVFileCommands : public QObject
{
public:
    explicit TKVFileCommands(IKVMainServices &Main);
    ~TKVFileCommands() override;

    void miRenameClick();
    void miAdvRenameClick();
    // Offers to finish, undo or forget each multi-rename that was cut short, in Folder or, when empty,
    // anywhere; true when one was finished or undone.
    bool OfferUnfinishedRenames(const QString &Folder);
    // Passes the renames of the working list (old paths, new paths) on to the folder-tree cache
    // and the file comments.
    void RenameAfterWork(const QStringList &OldPaths, const QStringList &NewPaths);
    void miNewFolderClick();
    void miCreateEmptyFileClick();
    // Asks for a new volume label of the drive mounted at Root and sets it.
    void RenameDriveLabel(const QString &Root);

    // Opens the shortcut overview beside the window, once.
    void miShortcutClick();
    // Closes an open overview window at once; the window calls it before the shortcut list goes.
    void CloseShortcutWindow();

    // What the group asks of the window: the shortcut list, the steps after a key changed (saving
    // the file, the menus' keys) and after a drive's label changed (drive entries and bars).
    std::function<TKVShortCutList *()> OnGetShortCutList;
    std::function<void()> OnShortCutChanged;
    std::function<void()> OnDrivesChanged;
    // Sets a volume label: 0 or an error code, with the reason's words in Message when there are
    // some. Tests put a fake here.
    std::function<quint32(const QString &Root, const QString &Label, QString *Message)> SetVolumeLabel;

private:
    // The active pane's source can do Cap.
    bool ActiveCan(bool TKVSourceCaps::*Cap) const;
    IKVMainServices &FMain;
    QString FRemoteError; // the server's text of the last failed remote rename
};
