#pragma once
// The decisions of a file pane as plain functions: which entry a move focuses, the drop effect,
// what a key does, how an entry opens, where a path-bar click goes, what a typed address is, how
// the tab strip is built. The pane widget calls them; tests call them without a window.

#include "panes/sources/SourceKinds.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>
#include <Qt>
#include <functional>

namespace KVPaneRules {

// The entry to focus after a move of the given direction (1 up, 2 to the root) from Old to New,
// in a view mode; empty: the first entry.
QString FocusNameAfterMove(TKVViewMode ViewMode, const QString &Old, const QString &New, int Direction);

// Pen colours of the frame lines, innermost first: Width lines mixing the frame colour Color with
// the background Back, less when the pane has the focus. Widths past the table repeat its last step.
QList<QColor> FramePenColors(const QColor &Color, const QColor &Back, int Width, bool Focused);
// The frame width a skin value gives, within what the frame can draw.
int ClampFrameWidth(int Value);

// The sort key a column click asks for; 0 when the column does not sort.
int SortKeyForColumn(int Field);

// The full text of an entry for a command: its name, or the folder joined with it ("/" on a
// remote site never doubles).
QString JoinEntryPath(const QString &Folder, const QString &Name);
// The folder holding an absolute path ("/" for a folder directly below it); empty for "/" itself
// and for a path that is not absolute.
QString ParentFolder(const QString &Path);

// Drops.
struct TDropState
{
    bool RightButton = false;
    bool FromManyFolders = false;
    QString SourcePath; // folder of the first dragged file
    QString TargetPath; // folder the drop would go to
};
// Modifier bits as TKVShiftState carries them.
constexpr quint32 ShiftKey = 0x1;
constexpr quint32 CtrlKey = 0x4;
constexpr quint32 ScrollFlag = 0x80000000u;
// Narrows the effects the source Allowed (copy 1, move 2, link 4) to the one a drop takes.
// LocalTarget: the target takes drops at all; SameDevice: the source folder lies on the same file
// system as the target. Y and Height add the scroll flag near the edges.
quint32 DropEffect(const TDropState &State, quint32 Shift, quint32 Allowed, bool LocalTarget, bool SameDevice,
                   int Y, int Height);
// The two folders lie on one file system (same st_dev); false when either cannot be read.
bool SameDevice(const QString &A, const QString &B);
// The drag types a drag from the list offers (bits: copy 1, move 2, link 4).
quint32 DragTypesFor(bool RightButton, bool DriveOnly, Qt::KeyboardModifiers Keys);

// Keys.
enum TKeyAction {
    kaNone,
    kaEscape,      // by mode and the escape setting: see EscapeAction
    kaFuncKey,     // Arg: slot 0..17
    kaPeriod,      // up one level, or out of an archive at its root
    kaFavorite,    // Arg: 0..19
    kaDrive,       // Arg: the letter
    kaPreviousTab, // Arg: the tab to select
    kaNextTab,     // Arg: the tab to select
};
struct TKeyResult
{
    TKeyAction Action = kaNone;
    int Arg = 0;
};
struct TKeyContext
{
    TKVViewMode ViewMode = vmLocal;
    bool SearchEmpty = true;
    bool UseTab = false;
    int TabCount = 0;
    int TabIndex = -1;
};
TKeyResult KeyAction(int Key, Qt::KeyboardModifiers Shift, const TKeyContext &Context);

enum TEscapeAction { eaLeaveArchive, eaMinimize, eaClose, eaCommandLine, eaClearSelection, eaUp, eaNothing };
TEscapeAction EscapeAction(bool InArchive, int EscKey);

// Opening an entry.
enum TOpenAction {
    oaNothing,
    oaEnter,        // SetPath with the entry's name
    oaLeaveArchive, // ".." at an archive's root
    oaOpenArchive,
    oaFollowLink, // a link to a folder
    oaPlaySound,
    oaExecute, // the shell opens the file (ExeHistory: record it as a program)
    oaExtract, // an archive entry: extract into the scratch folder, then open
    oaDrive,
};
struct TOpenEntry
{
    int Kind = 3; // a TKVFileItemType
    TKVViewMode ViewMode = vmLocal;
    QString Name; // the entry's file name
    bool AtArchiveRoot = false;
    bool IsArchive = false;
    bool UseExtArc = false;
    bool LinkToFolder = false;
    bool PlayWav = true;
};
TOpenAction OpenEntryAction(const TOpenEntry &Entry);
// The extracted file's path when it lies inside Scratch (links resolved); empty otherwise.
QString ResolveInside(const QString &Scratch, const QString &InnerPath);

// Path bar: where a click on a level goes.
struct TPathTarget
{
    bool LeaveArchive = false; // switch to the disk first
    QString Path;
};
TPathTarget PathClickTarget(TKVViewMode ViewMode, const QString &Path, const QString &ArcFileName);

// A typed address of a remote site: "ftp://" or "sftp://", any case. It goes to the quick connect,
// never to a local path.
bool IsRemoteAddress(const QString &Text);
// Address edit: what Enter does with a typed text.
enum TAddressKind { adOpenUrl, adQuickConnect, adGoTo };
TAddressKind AddressKind(const QString &Text);
// A remote pane's address edit shows "host/folder", as its path bar does: a text that begins with
// the host goes to the folder after it; any other text is a folder path of the server.
QString RemoteAddressPath(const QString &Host, const QString &Text);

// Tabs: one line is "caption\tpath".
QString TabLine(const QString &Path);
QString TabPath(const QString &Line);
struct TTabStart
{
    QStringList Lines;
    int Active = -1;
};
// The strip a pane starts with from its saved lines and its folder.
TTabStart StartTabs(const QStringList &Saved, const QString &Path, bool FixedStartPath);
// Whether the strip stays visible after closing one of Count lines.
bool VisibleAfterClose(int Count);
// The nearest existing folder or file at or above Path (Exists decides); empty when none.
QString NearestExisting(const QString &Path, const std::function<bool(const QString &)> &Exists);
// The caption of history entry Index in the history menu.
QString HistoryCaption(int Index, const QString &Path);

} // namespace KVPaneRules
