#pragma once
// Navigation and selection: history, parent and root, special folders, favourites, work
// folders, the selection commands and finding in the list.

#include "main/KVMainServicesIntf.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>

#include <array>
#include <functional>

class TKVPngButton;

class TKVNavCommands : public QObject
{
public:
    explicit TKVNavCommands(IKVMainServices &Main);

    QString FLastFindText;
    std::array<QPointer<TKVPngButton>, 5> FWorkFolderButtons;
    QImage FWorkFolderSetImage, FWorkFolderUnsetImage;

    void HistoryBack();
    void HistoryForward();
    void miToParentClick();
    void miToRootClick();
    // 0 desktop, 1 documents, 2 pictures, 3 music, 4 videos, 5 downloads.
    void GoToSpecialFolder(int Kind);
    void GoToSpecialFolderClick(int Tag);
    void miToTempClick();
    // Opens the trash folder in the active pane; a pane's trash node asks for it too.
    void miRecycleBinClick();
    void miNetworkClick();
    void miFolderTreeClick();
    void miRefreshClick();
    void miOpenClick();

    // Rebuilds the favourite items above the fixed ones; without Force only when their number changed.
    void UpdateFavorites(bool Force);
    void pmFavoritesPopup();
    void FavoritesClick(int Slot);
    void miFavoritesClick();
    // Runs the favourites organiser over the settings' favourites; the menu follows what it saved.
    void miOrgFavoritesClick();
    void miAddToFavoritesClick();
    // An item of the address-bar menu: Pane goes to favourite Slot.
    void pmAddressFavoriteClick(TKorvabineView *Pane, int Slot);

    // Creates the five buttons on the vertical bar with Reload (from the three image strips of the
    // skin), then shows each slot's state.
    void UpdateWorkFolderButtons(bool Reload, const QString &UnsetImages = QString(),
                                 const QString &OverImages = QString(), const QString &SetImages = QString());
    void WorkFolderButtonClick(int Index);
    // A press of the right button on a work-folder button empties its slot.
    void WorkFolderButtonMouseDown(int Index, Qt::MouseButton Button);
    void SetWorkFolder(int Index, const QString &Path);
    void UnsetWorkFolder(int Index);
    void GoToWorkFolder(int Index);
    void SetWorkFolderClick(int Index);
    void GoToWorkFolderClick(int Index);

    void mipAddressCopyClick();
    void mipAddressEditClick();
    void miSelectClick();
    void miSelectAllClick();
    void bSelectAllClick();
    void bClearSelectionClick();
    void miInvertSelectionClick();
    void miSelectSameExtClick();
    void miSelectSameNameClick();
    // Select true selects the files matching the masks asked for, false deselects them.
    void miAdvSelectionClick(bool Select);
    void miRestoreLastSelClick();
    void FindFile(TKorvabineView *View, const QString &Text, bool Prefix);
    void miFindClick();
    void miFindNextClick();
    void pmFolderPopup();
    void pmEditPopup();
    void pmMainPopup();

    // The toolbar's favourites button, under which the favourites menu drops down; null when the
    // toolbar shows none.
    std::function<QWidget *()> OnGetFavoritesButton;

private:
    IKVMainServices &FMain;
};
