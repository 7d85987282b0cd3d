#pragma once
// The internal commands: a fixed number inside the program, a name wherever they are stored or
// shown. The numbering is fixed because the main window keeps sets of these values.

#include <QString>

enum TKorvabineCommand : int {
    kcNone,
    kcOpen,
    kcOpenWithParam,
    kcCopyTo,
    kcMoveTo,
    kcCopyToLeft,
    kcCopyToRight,
    kcMoveToLeft,
    kcMoveToRight,
    kcDelete,
    kcRecycleBin,
    kcShred,
    kcRename,
    kcAdvRename,
    kcChangeAttr,
    kcProperties,
    kcEditDescription,
    kcFavorites,
    kcNewFolder,
    kcRefresh,
    kcGoToDesktop,
    kcGoToDocuments,
    kcGoToMusic,
    kcGoToPictures,
    kcGoToVideos,
    kcGoToDownloads,
    kcView,
    kcEdit,
    kcSelectAll,
    kcAddToArchive,
    kcExtract,
    kcAutoExtract,
    kcCloseTab,
    kcSelectAllWithFolder,
    kcFindNext,
    kcExchangePath,
    kcShowPathHistory,
    kcFocusAddressBar,
    kcNetworkDialog,
    kcSelectSameName,
    kcSelectSameExt,
    kcSelectCurrAndMove,
    kcSelect,
    kcDeselectAll,
    kcFTPSiteManager,
    kcBack,
    kcForward,
    kcOpenAllSelected,
    kcFolderTree,
    kcGoToRoot,
    kcGoToParent,
    kcGoToLastDest,
    kcEditCopy,
    kcEditCut,
    kcEditPaste,
    kcInvertSelection,
    kcNewTab,
    kcCommandLine,
    kcSplitFile,
    kcJoinFiles
};

constexpr int KorvabineCommandCount = 60;
extern const char16_t *const KorvabineCommandNames[KorvabineCommandCount];

// The stored name of a command; empty for a value outside the table.
QString KorvabineCommandToStr(TKorvabineCommand Command);
// The command of a name compared without regard to case; kcNone when no name matches.
TKorvabineCommand StrToKorvabineCommand(const QString &Name);
// What the user sees for a command name: the text of "FUNC_" + the upper-cased name, else the name.
QString DisplayNameOfKorvabineCommand(const QString &Name);
