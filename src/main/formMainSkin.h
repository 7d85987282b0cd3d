#pragma once
// The skin of the window, the owner-drawn menus and the user toolbar built from its file.

#include "main/KVMainServicesIntf.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>

class QAction;
class QPainter;
class QRect;
class QToolButton;
class TKVToolBar;
namespace Korvabine {
class TKVMenuStyle;
struct TKVToolPlace;
} // namespace Korvabine

class TKVSkinCommands : public QObject
{
public:
    explicit TKVSkinCommands(IKVMainServices &Main);
    ~TKVSkinCommands() override;

    std::unique_ptr<TKVToolBar> FToolBar;
    QImage FToolBarImage;
    Korvabine::TKVMenuStyle *FMenuStyle = nullptr; // owned by the window
    QStringList FToolBarErrors;                    // the toolbar file's problems last reported
    // The toolbar's Back and Forward buttons as the panes drive them; null without such buttons.
    QPointer<QAction> FBackButton, FForwardButton;

    void InitSkinMenu();
    void SkinClick(QAction *Item);
    // Loads the skin SkinName (empty: the one loaded already) and applies it to the window.
    void ApplySkin(const QString &SkinName);
    void ApplyVertBarSkin();
    void UpdateToolBar();
    // Enables the toolbar's buttons by whether their commands can run now.
    void UpdateToolBarStates();
    void ToolButtonClick(int Index);
    // The first shown button that drops down the favourites menu; null when there is none.
    QWidget *FavoritesButton() const;
    // The drop-down of a Container button: one item per sub-entry, each running its command.
    void pmToolBarPopup();
    void ToolButtonMenuClick(const QString &Command, bool Internal);
    void pToolbarPaint(QPainter &Canvas, const QRect &Rect);
    // The menu bar's background and the active list's type-ahead text at its right end.
    void tbMainMenuAdvancedCustomDraw(QPainter &Canvas, const QRect &Rect);
    // A menu of the menu bar opens (-1: it closed): its button stays lit while it is open.
    void MainMenuPopup(int Index);
    void tbMainMenuAdvancedCustomDrawButton(QToolButton *Button, QPainter &Canvas, int Index);
    int FOpenMenuIndex = -1;
    // Gives Menu and its submenus the owner drawing.
    void OwnerDrawMenu(QMenu *Menu);

    // The work-folder buttons take the skin's three image strips (unset, hover, set).
    std::function<void(const QString &UnsetImages, const QString &OverImages, const QString &SetImages)>
        OnWorkFolderImages;
    // The trash button: the keys held choose trash, delete, shred or the trash folder.
    std::function<void(Qt::KeyboardModifiers Keys)> OnRecycleBinClick;

private:
    TKVMainComponents &Form() const { return FMain.Components(); }
    QList<Korvabine::TKVToolPlace> ToolPlaces() const;
    // Places the toolbar's buttons for the window's width.
    void PlaceToolButtons();
    IKVMainServices &FMain;
};
