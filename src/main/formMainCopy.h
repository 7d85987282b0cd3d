#pragma once
// Copy, move and delete: to the other pane or a chosen folder, deleting to the trash or for
// good, the clipboard, the trash and scratch folders.

#include "main/KVCopyRules.h"
#include "main/KVMainServicesIntf.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class TKVCopyCommands : public QObject
{
public:
    explicit TKVCopyCommands(IKVMainServices &Main);

    // Copies or moves Files (full paths; none: the working files of pane Pane) into Folder; an
    // empty or missing Folder is asked for.
    void FuncCopyTo(int Pane, const QStringList &Files, const QString &Folder, bool Move);
    void FuncCopyToRight(bool Move);
    void FuncCopyToLeft(bool Move);
    void bCopyToRightClick();
    void bCopyToLeftClick();
    void miCopyToClick();
    void miMoveToClick();
    // Mode 0 trash, 1 delete, 2 shred: the working files of pane Pane.
    void FuncDelete(int Pane, Korvabine::TKVDeleteMode Mode);
    void miDeleteClick();
    void miShredClick();
    // The trash button of the toolbar: the keys held choose trash, delete, shred or the trash folder.
    void RecycleBinClick(Qt::KeyboardModifiers Keys);
    void miEditCopyClick(bool Cut);
    void miEditPasteClick();
    void miPasteAsShortcutClick();
    void DropMenuClick(quint32 Effect);
    void miEmptyRecycleBinClick();
    void miEmptyTempClick();
    void miToLastDestClick();

    // Where the scratch and trash folders are; replaceable so that tests never touch the real ones.
    std::function<QString()> ScratchFolder;
    std::function<QStringList()> TrashFolders;
    // The remote commands' transfers: a local pane's working files up into a remote pane, a remote
    // pane's working files down into a local folder (empty: asked); and the trash folder opened.
    std::function<void(int SourcePane, int RemotePane)> OnFTPPut;
    std::function<void(int RemotePane, const QString &LocalFolder)> OnFTPGet;
    std::function<void()> OnRecycleBinOpen;

private:
    enum TKVTrashedAlready : int { taNone, taSome, taAll, taTrashFolder };
    // Which of Files lie in a Trash already, for the trash command; a Trash folder of its own among
    // them is refused, with a word why.
    TKVTrashedAlready TrashedAlready(const QStringList &Files);
    // The local road of the delete commands, and of a move into a Trash's files (Moved), which
    // sends to the Trash as the trash command does; View, when set, gives up its selection.
    void DeleteLocal(TKorvabineView *View, const QStringList &Files, Korvabine::TKVDeleteMode Mode,
                     const QString &SourceFolder, bool Moved);
    void CopyToOtherPane(int Source, bool Move);
    bool CopyAcrossServer();
    void StartFileJob(Korvabine::TKVJobKind Kind, const QStringList &Files, const QString &Destination,
                      const QString &SourceFolder, const QStringList &Exclude = {});
    bool HandToCopier(const QString &Copier, const QStringList &Files, const QString &Destination, bool Move);
    QString ExternalCopier() const;

    IKVMainServices &FMain;
};
