#pragma once
// File tools: view and edit, attributes and times, comments, paths to the clipboard, properties,
// the file context menu and open-with, desktop links, folder sizes, checksums, saved file lists,
// and the launchers of the clean-up dialog and of the maker's pages.

#include "main/KVMainServicesIntf.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

class TKorvabineView;
namespace Korvabine {
struct TKVTextViewLaunch;
}

class TKVFileToolCommands : public QObject
{
public:
    explicit TKVFileToolCommands(IKVMainServices &Main);

    // View (Edit false) or edit the focused file of a local or archive pane; an archive entry is
    // extracted into the scratch folder first.
    void FuncTextView(bool Edit);
    // Attributes and times of the working files of a local pane.
    void miChangeAttributesClick();
    void miDescriptionClick();
    void miClearDescriptionsClick();
    // Tag 0 full paths, 1 names, 2 folders; Shift held doubles every backslash.
    void CopyPathToClipboard(int Tag);
    void miPropertiesClick();
    void mipExplorerMenuClick();
    void mipOpenWithClick();
    // Tag 0: links on the desktop; the quick-launch folder has no counterpart here.
    void miCreateShortcutClick(int Tag);
    void miCalculateSelectedFolderSizeClick();
    // Tag 0 CRC-32, 1 MD5, 2 SHA-1.
    void ChecksumClick(int Tag);
    void miSaveListClick();
    void miFileInfoClick();
    void miCleanupDiskClick();
    // The desktop's settings program and software centre; their items show only when installed.
    void miControlPanelClick();
    void miAddRemoveProgClick();
    // The items of this group that have no counterpart on this system: hidden, and whatever key
    // the shortcut file gives them binds nothing.
    QStringList AbsentItems() const;
    void miHelpClick();
    void miMoreLanguagesClick();
    void miHomepageClick();
    void miEmailClick();
    // The Help menu's home page and e-mail items show their addresses in parentheses.
    void UpdateHelpCaptions();
    void RegisterSystemItems();

    // The remote pane's attribute command, carried out by the remote commands.
    std::function<void()> OnFTPChangeAttributes;
    // Extracts entries of an archive, carried out by the archive commands.
    std::function<void(const QString &Archive, const QString &Folder, const QStringList &Names, int &Answer,
                       int Mode)>
        OnExtractArchive;
    // How the viewer or editor starts, how pages open and where desktop links go; replaceable so
    // that tests see what would happen instead.
    std::function<bool(const Korvabine::TKVTextViewLaunch &Launch)> StartTextView;
    std::function<bool(const QUrl &Url)> OpenUrl;
    std::function<QString()> DesktopFolder;

private:
    // The active pane when it shows one of the kinds given (vmLocal ... as bits 1 << mode).
    TKorvabineView *PaneOf(unsigned Modes) const;
    // Fills the window's working list from the pane; the list's texts.
    QStringList WorkingFiles(TKorvabineView *View, bool NamesOnly, bool WithItems = false);
    // Opens the maker's page of a setting, or tells that the setting is not set.
    void OpenMakerPage(const QString &Address, const char *Key, const QString &What);
    void TellAddressNotSet(const char *Key, const QString &What, bool NotHttps);

    IKVMainServices &FMain;
    QString FSettingsProgram;
    QString FSoftwareProgram;
};
