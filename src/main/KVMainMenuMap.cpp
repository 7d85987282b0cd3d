/*
 * Describes the main window's menus as data and builds QMenu trees from it. KVMainMenuNames gives
 * the menu bar's names followed by the popup menus' names; KVBuildMainMenus makes one QMenu per
 * name and then walks the rows of KVMainMenuItems in order. A row flagged as a sub item goes into
 * a submenu of the closest earlier top row of the same menu, and consecutive radio rows of one
 * menu share an exclusive group. Because of this, the order of the rows decides the result: moving
 * a row changes which submenu or radio group it falls into.
 */
#include "main/KVMainMenuMap.h"

#include <QAction>
#include <QActionGroup>
#include <QHash>
#include <QMenu>
#include <QWidget>

namespace Korvabine {

const QList<const char *> &KVMenuBarMenuNames()
{
    // The nine menu bar menus; they come first in KVMainMenuNames and so first in what
    // KVBuildMainMenus returns.
    static const QList<const char *> names = {"pmFile",    "pmFolder",  "pmEdit",  "pmView", "pmSystem",
                                              "pmArchive", "pmConnect", "pmTools", "pmHelp"};
    return names;
}

const QList<const char *> &KVMainMenuNames()
{
    // Built once on first call by copying the bar list and appending the popup names.
    static const QList<const char *> names = [] {
        QList<const char *> l = KVMenuBarMenuNames();
        // pmSort, pmColCount, pmTemp and pmToolBar have no rows in the item table, so their menus
        // are built empty.
        l << "pmFavorites"
          << "pmDrop"
          << "pmSort"
          << "pmColCount"
          << "pmMain"
          << "pmAddressBar"
          << "pmVertBar"
          << "pmTab"
          << "pmTemp"
          << "pmToolBar";
        return l;
    }();
    return names;
}

// Every row names its menu, its action, its caption, a tag and flags. A caption of "-" is a
// separator, "&" marks the access key, and the two characters "\t" are turned into a tab by
// KVMenuCaption. Every menu a row names is in KVMainMenuNames. Separators get their own names and
// tags as well.
const QList<TKVMenuItemDef> &KVMainMenuItems()
{
    // clang-format off
    static const QList<TKVMenuItemDef> items = {
        {"pmFile", "miOpen", "&Q. Open/Execute\\tEnter", 0, mifNone},
        {"pmFile", "miParameterOpen", "&W. Open with Parameters...", 0, mifNone},
        {"pmFile", "miOpenAllSelectedFiles", "&L. Open All Selected Files", 0, mifNone},
        {"pmFile", "N26", "-", 0, mifNone},
        {"pmFile", "miCopyTo", "&C. Copy To...", 0, mifNone},
        {"pmFile", "miMoveTo", "&V. Move To...", 0, mifNone},
        {"pmFile", "N8", "-", 0, mifNone},
        {"pmFile", "miDelete", "&D. Send to RecycleBin...", 0, mifNone},
        {"pmFile", "miShred", "&S. Shred and Delete...", 0, mifNone},
        {"pmFile", "N27", "-", 0, mifNone},
        {"pmFile", "miRename", "&R. Rename...", 0, mifNone},
        {"pmFile", "miAdvRename", "&A. Advanced Rename...", 0, mifNone},
        {"pmFile", "miChangeAttributes", "&Z. Change Attributes/Time...", 0, mifNone},
        {"pmFile", "N21", "-", 0, mifNone},
        {"pmFile", "miCalculateSelectedFolderSize", "&F. Calculate Selected Folder Size", 0, mifNone},
        {"pmFile", "N31", "-", 0, mifNone},
        {"pmFile", "miProperties", "&E. Properties", 0, mifNone},
        {"pmFile", "miDescription", "&T. Add/Edit Comment...", 0, mifNone},
        {"pmFile", "miFileInfo", "&O. What is this file?", 0, mifNone},
        {"pmFile", "N1", "-", 0, mifNone},
        {"pmFile", "miCreateEmptyFile", "&B. Create an empty file...", 0, mifNone},
        {"pmFile", "miShortcutOnDesktop", "&K. Create shortcut(s) on Desktop", 0, mifNone},
        {"pmFile", "miShortcutOnQuickLaunch", "&U. Create shortcut(s) on Quick Launch", 1, mifHidden},
        {"pmFile", "N6", "-", 0, mifNone},
        {"pmFile", "miChecksum", "&H. Checksum", 0, mifNone},
        {"pmFile", "miCRC", "&C. CRC", 0, mifSub},
        {"pmFile", "miMD5", "&M. MD5", 1, mifSub},
        {"pmFile", "miSHA1", "&S. SHA1", 2, mifSub},
        {"pmFile", "N33", "-", 0, mifNone},
        {"pmFile", "miExit", "&X. Exit", 0, mifNone},
        {"pmFolder", "miFolderTree", "&T. Folder Tree...", 0, mifNone},
        {"pmFolder", "miFavorites", "&V. Favorites", 0, mifNone},
        {"pmFolder", "N37", "-", 0, mifNone},
        {"pmFolder", "miNewFolder", "&C. New Folder...", 0, mifNone},
        {"pmFolder", "N39", "-", 0, mifNone},
        {"pmFolder", "miHistoryBack", "&B. Back", 0, mifNone},
        {"pmFolder", "miHistoryForward", "&F. Forward", 0, mifNone},
        {"pmFolder", "N43", "-", 0, mifNone},
        {"pmFolder", "miToParent", "&X. Go to Parent\\tBackspace", 0, mifNone},
        {"pmFolder", "miToRoot", "&Z. Go to Root\\t\\", 0, mifNone},
        {"pmFolder", "miToLastDest", "&D. Go to Last Destination", 0, mifNone},
        {"pmFolder", "N46", "-", 0, mifNone},
        {"pmFolder", "miNetwork", "&E. Network", 0, mifNone},
        {"pmFolder", "N49", "-", 0, mifNone},
        {"pmFolder", "miSetWorkFolder", "&W. Set Work Folder", 0, mifNone},
        {"pmFolder", "miWorkFolder1", "Work Folder &1", 0, mifSub},
        {"pmFolder", "miWorkFolder2", "Work Folder &2", 1, mifSub},
        {"pmFolder", "miWorkFolder3", "Work Folder &3", 2, mifSub},
        {"pmFolder", "miWorkFolder4", "Work Folder &4", 3, mifSub},
        {"pmFolder", "miWorkFolder5", "Work Folder &5", 4, mifSub},
        {"pmFolder", "miGoToWorkFolder", "&G. Go to Work Folder", 0, mifNone},
        {"pmFolder", "miGoToWorkFolder1", "Work Folder &1", 0, mifSub},
        {"pmFolder", "miGoToWorkFolder2", "Work Folder &2", 1, mifSub},
        {"pmFolder", "miGoToWorkFolder3", "Work Folder &3", 2, mifSub},
        {"pmFolder", "miGoToWorkFolder4", "Work Folder &4", 3, mifSub},
        {"pmFolder", "miGoToWorkFolder5", "Work Folder &5", 4, mifSub},
        {"pmFolder", "N52", "-", 0, mifNone},
        {"pmFolder", "miRefresh", "&R. Refresh", 0, mifNone},
        {"pmEdit", "miEditCopy", "&C. Copy", 0, mifNone},
        {"pmEdit", "miEditCut", "&X. Cut", 1, mifNone},
        {"pmEdit", "miEditPaste", "&V. Paste", 0, mifNone},
        {"pmEdit", "miPasteAsShortcut", "&S. Paste as Shortcut", 0, mifNone},
        {"pmEdit", "N62", "-", 0, mifNone},
        {"pmEdit", "miCopyFullPath", "&F. Copy Full Path Name", 0, mifNone},
        {"pmEdit", "miCopyFileName", "&A. Copy File Name", 1, mifNone},
        {"pmEdit", "miCopyPath", "&R. Copy Path", 2, mifNone},
        {"pmEdit", "N68", "-", 0, mifNone},
        {"pmEdit", "miSelect", "&B. Select\\tSpacebar", 0, mifNone},
        {"pmEdit", "miSelectAll", "&U. Select All", 0, mifNone},
        {"pmEdit", "miInvertSelection", "&I. Invert Selection\\tNum *", 0, mifNone},
        {"pmEdit", "miAdvSelect", "&G. Advanced Selection...\\tNum +", 1, mifNone},
        {"pmEdit", "miAdvDeselect", "&W. Advanced Deselection...\\tNum -", 0, mifNone},
        {"pmEdit", "N50", "-", 0, mifNone},
        {"pmEdit", "miRestoreLastSel", "&Q. Restore Last Selection", 0, mifNone},
        {"pmEdit", "miSelectSameExt", "&T. Select All Same File Type\\tNum /", 0, mifNone},
        {"pmEdit", "miSelectSameName", "&N. Select All Same Name\\tCtrl+Num /", 0, mifNone},
        {"pmEdit", "N77", "-", 0, mifNone},
        {"pmEdit", "miFind", "&D. Find...", 0, mifNone},
        {"pmEdit", "miFindNext", "&E. Find Next", 0, mifNone},
        {"pmEdit", "N81", "-", 0, mifNone},
        {"pmView", "miLanguage", "&L. UI Language", 0, mifNone},
        {"pmView", "N23", "-", 0, mifSub},
        {"pmView", "miMoreLanguages", "&M. More Languages...", 0, mifSub},
        {"pmView", "miSkin", "&N. Skin", 0, mifNone},
        {"pmView", "N11", "-", 0, mifNone},
        {"pmView", "miDualView", "&U. Dual Pane", 0, mifCheckable},
        {"pmView", "miShowFolders", "&O. Show Folders", 0, mifCheckable},
        {"pmView", "N4", "-", 0, mifNone},
        {"pmView", "miViewToolbar", "&T. Toolbar", 0, mifCheckable},
        {"pmView", "miViewFindResult", "&R. Results", 0, mifNone},
        {"pmView", "miViewVertBar", "&V. Vertical Toolbar", 0, mifCheckable},
        {"pmView", "miViewButtonBar", "&C. Function Bar", 0, mifCheckable},
        {"pmView", "N25", "-", 0, mifNone},
        {"pmView", "miShowDriveButtons", "&I. Show Drive Buttons", 0, mifCheckable},
        {"pmView", "miViewFolderInfoBar", "&D. Show Folder/Disk Info", 0, mifCheckable},
        {"pmView", "miViewFileInfoBar", "&E. Show File Info", 0, mifCheckable},
        {"pmView", "N20", "-", 0, mifNone},
        {"pmView", "miNewTab", "&B. New Tab", 0, mifNone},
        {"pmView", "N98", "-", 0, mifNone},
        {"pmView", "miListStyle", "&S. List Style", 0, mifNone},
        {"pmView", "miListStyleAuto", "&A. Auto", 0, mifSub | mifRadio},
        {"pmView", "miListStyleNames", "&E. Names", 1, mifSub | mifRadio},
        {"pmView", "miListStyleDetails", "&T. Details", 2, mifSub | mifRadio},
        {"pmView", "miListStyleThumbs", "&B. Thumbnails", 3, mifSub | mifRadio},
        {"pmView", "miColumn", "&M. Columns", 0, mifNone},
        {"pmView", "miColAuto", "&A. Auto", 0, mifSub | mifRadio},
        {"pmView", "N17", "-", 0, mifSub},
        {"pmView", "miCol1", "&1  Column", 1, mifSub | mifRadio},
        {"pmView", "miCol2", "&2  Columns", 2, mifSub | mifRadio},
        {"pmView", "miCol3", "&3  Columns", 3, mifSub | mifRadio},
        {"pmView", "miCol4", "&4  Columns", 4, mifSub | mifRadio},
        {"pmView", "miCol5", "&5  Columns", 5, mifSub | mifRadio},
        {"pmView", "miCol6", "&6  Columns", 6, mifSub | mifRadio},
        {"pmView", "N100", "-", 0, mifNone},
        {"pmView", "miSortBy", "&A. Sort by", 0, mifNone},
        {"pmView", "miSortByNone", "&O. None", 0, mifSub | mifRadio},
        {"pmView", "N3", "-", 0, mifSub},
        {"pmView", "miSortByName", "&A. Name", 1, mifSub | mifRadio},
        {"pmView", "miSortByExt", "&E. Type", 2, mifSub | mifRadio},
        {"pmView", "miSortBySize", "&S. Size", 3, mifSub | mifRadio},
        {"pmView", "miSortByTime", "&T. Time", 4, mifSub | mifRadio},
        {"pmView", "miSortByAttr", "&R. Attributes", 5, mifSub | mifRadio},
        {"pmView", "miSortByColor", "&C. Color", 6, mifSub | mifRadio},
        {"pmView", "N7", "-", 0, mifSub},
        {"pmView", "miSortDescend", "&D. Descend", 0, mifSub | mifCheckable},
        {"pmView", "miFilter", "&F. Filter", 0, mifNone},
        {"pmView", "N19", "-", 0, mifSub},
        {"pmView", "miFilterCustom", "&C. Custom...", 0, mifSub},
        {"pmView", "N126", "-", 0, mifNone},
        {"pmView", "miShowHidden", "&Z. Show Hidden Files", 0, mifCheckable},
        {"pmSystem", "miToDesktop", "&D. Desktop", 0, mifNone},
        {"pmSystem", "miToDocuments", "&W. Documents", 1, mifNone},
        {"pmSystem", "miToPictures", "&P. Pictures", 2, mifNone},
        {"pmSystem", "miToMusic", "&M. Music", 3, mifNone},
        {"pmSystem", "miToVideos", "&V. Videos", 4, mifNone},
        {"pmSystem", "miToDownloads", "&S. Downloads", 5, mifNone},
        {"pmSystem", "N128", "-", 0, mifNone},
        {"pmSystem", "miControlPanel", "&C. Control Panel...", 0, mifHidden},
        {"pmSystem", "miAddRemoveProg", "&A. Add/Remove Programs...", 0, mifHidden},
        {"pmSystem", "N131", "-", 0, mifNone},
        {"pmSystem", "miRecycleBin", "&R. Recycle Bin...", 0, mifNone},
        {"pmSystem", "miEmptyRecycleBin", "&E. Empty Recycle Bin...", 0, mifNone},
        {"pmSystem", "N134", "-", 0, mifNone},
        {"pmSystem", "miToTemp", "&T. Go to Temp Folder", 0, mifNone},
        {"pmSystem", "miEmptyTemp", "&L. Empty Temp Folder...", 0, mifNone},
        {"pmSystem", "N137", "-", 0, mifNone},
        {"pmSystem", "miCommandLine", "&F. Command Line\\t/", 0, mifNone},
        {"pmArchive", "miArcAdd", "&A. Add to Archive(Copy)...", 0, mifNone},
        {"pmArchive", "miArcMove", "&M. Add to Archive(Move)...", 1, mifHidden},
        {"pmArchive", "N141", "-", 0, mifNone},
        {"pmArchive", "miArcExtract", "&E. Extract...", 0, mifNone},
        {"pmArchive", "miArcExtractToCurr", "&C. Extract into Current Folder", 1, mifNone},
        {"pmArchive", "miArcExtractToFolder", "&F. Extract into New Folder", 2, mifHidden},
        {"pmArchive", "miArcExtractAuto", "&X. Auto Extract", 3, mifNone},
        {"pmArchive", "N144", "-", 0, mifNone},
        {"pmArchive", "N36", "-", 0, mifNone},
        {"pmConnect", "miFTPQuickConnect", "&Q. FTP Quick Connect...", 0, mifNone},
        {"pmConnect", "N149", "-", 0, mifNone},
        {"pmConnect", "miFTPConnect", "&C. FTP Connect", 0, mifNone},
        {"pmConnect", "N18", "-", 0, mifSub},
        {"pmConnect", "miFTPManageSites", "&Z. FTP Site Manager...", 0, mifSub},
        {"pmConnect", "miFTPDisconnect", "&D. FTP Disconnect", 0, mifNone},
        {"pmConnect", "N01", "-", 0, mifNone},
        {"pmConnect", "miFTPGet", "&G. FTP Download", 0, mifNone},
        {"pmConnect", "miFTPPut", "&T. FTP Upload", 0, mifNone},
        {"pmConnect", "N10", "-", 0, mifNone},
        {"pmConnect", "miMapNetworkDrive", "&N. Connect Network Drive...", 0, mifHidden},
        {"pmConnect", "miUnmapNetworkDrive", "&U. Disconnect Network Drive...", 0, mifHidden},
        {"pmTools", "miTextViewer", "&V. View", 0, mifNone},
        {"pmTools", "miTextEditor", "&E. Edit", 0, mifNone},
        {"pmTools", "N152", "-", 0, mifNone},
        {"pmTools", "miClearDescriptions", "&C. Clear All Comments", 0, mifNone},
        {"pmTools", "N154", "-", 0, mifNone},
        {"pmTools", "miSaveList", "&Z. Save File List...", 0, mifNone},
        {"pmTools", "N156", "-", 0, mifNone},
        {"pmTools", "miSplitFile", "&S. Split File...", 0, mifNone},
        {"pmTools", "miJoinFile", "&A. Join Files...", 0, mifNone},
        {"pmTools", "N162", "-", 0, mifNone},
        {"pmTools", "miDiskCopy", "&D. Disk Copy...", 0, mifHidden},
        {"pmTools", "N164", "-", 0, mifNone},
        {"pmTools", "miCleanupDisk", "&X. Disk Clean-up...", 0, mifNone},
        {"pmTools", "N169", "-", 0, mifNone},
        {"pmTools", "miCompareFolder", "&R. Compare Folders...", 0, mifNone},
        {"pmTools", "N171", "-", 0, mifNone},
        {"pmTools", "miOptions", "&O. Options...", 0, mifNone},
        {"pmHelp", "miHelp", "&H. Help", 0, mifNone},
        {"pmHelp", "miShortcut", "&S. Shortcut Keys", 0, mifNone},
        {"pmHelp", "N175", "-", 0, mifNone},
        {"pmHelp", "miHomepage", "&W. Homepage", 0, mifNone},
        {"pmHelp", "miEmail", "&E. Email", 0, mifNone},
        {"pmHelp", "N178", "-", 0, mifNone},
        {"pmHelp", "miCheckUpdate", "&U. Check Update", 0, mifNone},
        {"pmHelp", "N13", "-", 0, mifNone},
        {"pmHelp", "miAbout", "&A. About", 0, mifNone},
        {"pmFavorites", "N22", "-", 0, mifNone},
        {"pmFavorites", "miAddToFavorites", "Add to Favorites", 0, mifNone},
        {"pmFavorites", "miOrgFavorites", "Organize Favorites", 0, mifNone},
        {"pmDrop", "miDropCopy", "&Copy Here", 1, mifNone},
        {"pmDrop", "miDropMove", "&Move Here", 2, mifNone},
        {"pmDrop", "miDropShortcut", "Create &Shortcut Here", 3, mifNone},
        {"pmDrop", "N2", "-", 0, mifNone},
        {"pmDrop", "miDropCancel", "Canc&el", 0, mifNone},
        {"pmMain", "mipExplorerMenu", "&E. Explorer Menu", 0, mifNone},
        {"pmMain", "N5", "-", 0, mifNone},
        {"pmMain", "mipOpenInNewTab", "&N. Open in New Tab", 0, mifNone},
        {"pmMain", "N15", "-", 0, mifNone},
        {"pmMain", "mipOpenWith", "&W. Open With", 0, mifNone},
        {"pmMain", "mipView", "&F. View", 0, mifNone},
        {"pmMain", "mipEdit", "&B. Edit", 0, mifNone},
        {"pmMain", "N58", "-", 0, mifNone},
        {"pmMain", "mipEditCopy", "&C. Copy", 0, mifNone},
        {"pmMain", "mipEditCut", "&X. Cut", 1, mifNone},
        {"pmMain", "mipEditPaste", "&V. Paste", 0, mifNone},
        {"pmMain", "N24", "-", 0, mifNone},
        {"pmMain", "mipCopyTo", "&Y. Copy To...", 0, mifNone},
        {"pmMain", "mipMoveTo", "&M. Move To...", 0, mifNone},
        {"pmMain", "N9", "-", 0, mifNone},
        {"pmMain", "mipDelete", "&D. Delete", 0, mifNone},
        {"pmMain", "mipRename", "&R. Rename...", 0, mifNone},
        {"pmMain", "mipChangeAttr", "&Z. Change Time/Attr...", 0, mifNone},
        {"pmMain", "mipDescription", "&G. Edit Comment...", 0, mifNone},
        {"pmMain", "N42", "-", 0, mifNone},
        {"pmMain", "mipAddToArchive", "&A. Add To Archive...", 0, mifNone},
        {"pmMain", "mipArcExtractAuto", "&Q. Auto Extract", 3, mifDisabled},
        {"pmMain", "N55", "-", 0, mifNone},
        {"pmMain", "mipProperties", "&T. Properties", 0, mifNone},
        {"pmAddressBar", "mipAddressCopy", "Copy Address", 0, mifNone},
        {"pmAddressBar", "mipAddressEdit", "Edit Address", 0, mifNone},
        {"pmAddressBar", "N16", "-", 0, mifNone},
        {"pmVertBar", "pmiFrameWidthSame", "Equalize Width", 0, mifNone},
        {"pmVertBar", "pmiFrameWidthLeftToRight", "Left Width => Right Width", 0, mifNone},
        {"pmVertBar", "pmiFrameWidthRightToLeft", "Left Width <= Right Width", 1, mifNone},
        {"pmTab", "pmiCloseTab", "&Close Tab", 0, mifNone},
        {"pmTab", "pmiCloseAllTab", "Close &All Other Tabs", 0, mifNone},
        {"pmTab", "N02", "-", 0, mifNone},
        {"pmTab", "pmiNewTab", "New &Tab", 0, mifNone},
    };
    // clang-format on
    return items;
}

QString KVMenuCaption(const char *Caption)
{
    // Only the two-character sequence backslash-t is replaced; the rest is read as UTF-8. For
    // example, "&Z. Go to Root\\t\\" becomes "&Z. Go to Root", a tab, then "\", so the text after
    // the tab shows as the key text.
    return QString::fromUtf8(Caption).replace(QStringLiteral("\\t"), QStringLiteral("\t"));
}

QList<QMenu *> KVBuildMainMenus(QWidget *Form)
{
    QList<QMenu *> menus;
    QHash<QString, QMenu *> byName;
    // Each menu is parented to Form, so it lives as long as the window. byName lets the rows find
    // their menu by name.
    for (const char *name : KVMainMenuNames()) {
        auto *menu = new QMenu(Form);
        menu->setObjectName(QLatin1String(name));
        menus.append(menu);
        byName.insert(QLatin1String(name), menu);
    }
    // lastTop is the latest non-sub action of the current menu, lastMenu is the menu of the
    // previous row, and group is the radio group still being filled.
    QAction *lastTop = nullptr;
    QMenu *lastMenu = nullptr;
    QActionGroup *group = nullptr;
    for (const TKVMenuItemDef &def : KVMainMenuItems()) {
        QMenu *menu = byName.value(QLatin1String(def.Menu));
        // The reset keeps a sub row at the top of a menu from attaching to the last action of the
        // menu before; such a row goes into the menu itself.
        if (menu != lastMenu) lastTop = nullptr;
        lastMenu = menu;
        QMenu *target = menu;
        if ((def.Flags & mifSub) && lastTop) {
            // The first sub row under a top action creates its submenu, and later ones reuse it.
            // For example, the rows after miSortBy go into "miSortByMenu".
            if (!lastTop->menu()) {
                auto *sub = new QMenu(menu);
                sub->setObjectName(lastTop->objectName() + QStringLiteral("Menu"));
                lastTop->setMenu(sub);
            }
            target = lastTop->menu();
        }
        // Only an exact "-" makes a separator.
        const bool separator = qstrcmp(def.Caption, "-") == 0;
        QAction *action = separator ? target->addSeparator() : target->addAction(KVMenuCaption(def.Caption));
        action->setObjectName(QLatin1String(def.Name));
        // The tag is stored as the action's data.
        action->setData(def.Tag);
        // Keys reach the actions through the window's own routing, never on their own.
        action->setShortcutContext(Qt::WidgetShortcut);
        if (def.Flags & mifHidden) action->setVisible(false);
        if (def.Flags & mifDisabled) action->setEnabled(false);
        // Radio rows become checkable too, whether or not mifCheckable is set.
        if (def.Flags & (mifCheckable | mifRadio)) action->setCheckable(true);
        if (def.Flags & mifRadio) {
            // A new group starts when there is none or the current one belongs to another menu, so
            // runs in different submenus never share a group.
            if (!group || group->parent() != target) {
                group = new QActionGroup(target);
                group->setExclusive(true);
            }
            group->addAction(action);
        } else if (!separator) {
            group = nullptr;
        }
        // Non-sub separators also become lastTop.
        if (!(def.Flags & mifSub)) lastTop = action;
    }
    // The list is in KVMainMenuNames order. Submenus and groups are parented to the menus that
    // hold them.
    return menus;
}

} // namespace Korvabine
