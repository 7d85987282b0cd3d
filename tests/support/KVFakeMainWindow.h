/*
 * Stands in for the main window when panes are tested: its methods hand back objects or answers
 * the test set up, append one text line per call to Calls, or keep what the pane passed in public
 * fields. The fake owns its menus and actions through unique_ptr, so the raw pointers it returns
 * stay valid as long as the fake lives and callers must not delete them. A test sets the answer
 * fields before driving the pane and then reads Calls, the popup fields, LastSite, AddressFocused
 * and ListStateChanges.
 */
#pragma once
// A main window for pane tests: records every call a pane makes and answers with what the test
// set up.

#include "panes/KVMainWindowIntf.h"

#include <QAction>
#include <QMenu>
#include <QStringList>
#include <functional>
#include <memory>

class TKVFakeMainWindow : public IKVMainWindow
{
public:
    TKVFakeMainWindow()
        : FMainPopup(std::make_unique<QMenu>()), FDrop(std::make_unique<QMenu>()),
          FAddressBar(std::make_unique<QMenu>()), FTab(std::make_unique<QMenu>()),
          FBack(std::make_unique<QAction>()), FForward(std::make_unique<QAction>()),
          FAddFav(std::make_unique<QAction>(QStringLiteral("Add to Favorites"))),
          FOrgFav(std::make_unique<QAction>(QStringLiteral("Organize Favorites"))),
          FCloseTab(std::make_unique<QAction>()), FCloseAllTab(std::make_unique<QAction>())
    {
        // The address bar menu starts with two items and a separator, so a pane that adds its own
        // entries finds them after these three.
        FAddressBar->addAction(QStringLiteral("Copy Address"));
        FAddressBar->addAction(QStringLiteral("Edit Address"));
        FAddressBar->addSeparator();
    }

    // What the pane did, one line per call ("FuncKey 3", "CopyTo /a|/b -> /dst move"...).
    QStringList Calls;
    // Returned by FTPDisconnect, which still records "Disconnect" whatever this holds.
    bool DisconnectAnswer = true;
    bool ConnectAnswer = true;
    QString UserDir;
    // When false, BackButton and ForwardButton return null, letting a test check that the pane
    // copes with missing toolbar buttons.
    bool HasToolbarButtons = true;
    // Run by ExtractArchive after it is recorded (tests write the extracted file here).
    std::function<void(const QString &Folder, const QStringList &Names)> OnExtract;
    // The last popup component given.
    QMenu *PopupMenu = nullptr;
    QObject *PopupComponent = nullptr;
    int PopupTag = -1;
    TKVPaneSite LastSite;

    TKorvabineView *ActiveView() const override { return FActive; }
    void SetActiveView(TKorvabineView *View) override { FActive = View; }
    // Raw pointer to an action the fake owns.
    QAction *BackButton() const override { return HasToolbarButtons ? FBack.get() : nullptr; }
    QAction *ForwardButton() const override { return HasToolbarButtons ? FForward.get() : nullptr; }
    void SetAddressFocused(bool Value) override { AddressFocused = Value; }
    // Always null, so the pane must work without a menu bar.
    QWidget *MainMenuBar() const override { return nullptr; }
    QMenu *MainPopupMenu() const override { return FMainPopup.get(); }
    QMenu *DropMenu() const override { return FDrop.get(); }
    QMenu *AddressBarMenu() const override { return FAddressBar.get(); }
    QAction *AddToFavoritesAction() const override { return FAddFav.get(); }
    QAction *OrganizeFavoritesAction() const override { return FOrgFav.get(); }
    QMenu *TabMenu() const override { return FTab.get(); }
    QAction *CloseTabAction() const override { return FCloseTab.get(); }
    QAction *CloseAllTabAction() const override { return FCloseAllTab.get(); }
    // Each call overwrites the three fields, so only the last popup can be checked.
    void SetPopupComponent(QMenu *Menu, QObject *Component, int Tag) override
    {
        PopupMenu = Menu;
        PopupComponent = Component;
        PopupTag = Tag;
    }
    void pmAddressFavoriteClick(TKorvabineView *, int Slot) override
    {
        Calls << QStringLiteral("Favorite %1").arg(Slot);
    }
    void SetFuncKeyBar(int Mode) override { Calls << QStringLiteral("FuncKeyBar %1").arg(Mode); }
    void FuncExecFuncKey(int Slot) override { Calls << QStringLiteral("FuncKey %1").arg(Slot); }
    void miCommandLineClick() override { Calls << QStringLiteral("CommandLine"); }
    void miRecycleBinClick() override { Calls << QStringLiteral("RecycleBin"); }
    void Close() override { Calls << QStringLiteral("Close"); }
    void Minimize() override { Calls << QStringLiteral("Minimize"); }
    bool FTPDisconnect(TKVFileListAdapter *) override
    {
        Calls << QStringLiteral("Disconnect");
        return DisconnectAnswer;
    }
    void ViewModeChanged(int Pane, TKVAdapterMode NewMode) override
    {
        Calls << QStringLiteral("ViewMode %1 %2").arg(Pane).arg(int(NewMode));
    }
    // Counted apart from Calls: every cursor move makes one.
    void ListStateChanged() override { ++ListStateChanges; }
    // The leading pane index is ignored; files /a and /b moved to /dst log as "CopyTo /a|/b ->
    // /dst move", and a copy drops the " move" suffix.
    void FuncCopyTo(int, const QStringList &Files, const QString &Folder, bool Move) override
    {
        Calls << QStringLiteral("CopyTo %1 -> %2%3")
                     .arg(Files.join(QLatin1Char('|')), Folder, Move ? QStringLiteral(" move") : QString());
    }
    // Folder is not written to the log line and reaches only OnExtract; names x and y from a.zip
    // with Answer 0 and Mode 1 log as "Extract a.zip x|y 0 1". Answer is read but never changed.
    void ExtractArchive(const QString &Archive, const QString &Folder, const QStringList &Names, int &Answer,
                        int Mode) override
    {
        Calls << QStringLiteral("Extract %1 %2 %3 %4")
                     .arg(Archive, Names.join(QLatin1Char('|')))
                     .arg(Answer)
                     .arg(Mode);
        if (OnExtract) OnExtract(Folder, Names);
    }
    // Always cancels and leaves the password bytes untouched, so an encrypted archive never gets a
    // password.
    void ArcGetPassword(void *, const QString &, QByteArray &, bool &Cancel) override { Cancel = true; }
    QString GetUserDir() const override { return UserDir; }
    bool FTPConnect(TKorvabineView *, const TKVPaneSite &Site) override
    {
        // The whole site is kept so a test can check more than the server type and host that the
        // log line shows.
        LastSite = Site;
        Calls << QStringLiteral("Connect %1 %2").arg(Site.ServerType, Site.Host);
        return ConnectAnswer;
    }
    void FTPQuickConnect(TKorvabineView *, const QString &Text) override
    {
        Calls << QStringLiteral("QuickConnect %1").arg(Text);
    }

    bool AddressFocused = false;
    int ListStateChanges = 0;

private:
    TKorvabineView *FActive = nullptr;
    std::unique_ptr<QMenu> FMainPopup, FDrop, FAddressBar, FTab;
    std::unique_ptr<QAction> FBack, FForward, FAddFav, FOrgFav, FCloseTab, FCloseAllTab;
};
