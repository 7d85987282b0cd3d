#pragma once
// The destination chooser's rules without a screen: which rows it shows and in which groups, the
// history it is offered, the window size, what each key does, the drive usage bar and its colour.

#include <QColor>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <functional>
#include <vector>

class TKVDestPathHistory;

// Row kinds.
enum TDestItemType : int { ditTarget = 1, ditHistory = 2, ditWorkFolder = 4, ditDrive = 8 };

struct TDestListItem
{
    int ItemType = 0;
    int Index = 0;      // into the row's source: history entry, work-folder slot, drive
    int GroupIndex = 0; // place among the shown rows of its kind
};

struct TDestRow
{
    QString Text; // the folder, or the drive's root
    TDestListItem Item;
};

// One drive as the chooser shows it.
struct TKVDestDrive
{
    QString Root;
    QChar Letter;
    QString Name;
    int DriveType = 0; // the drive list's numbering: 3 fixed, 5 optical
    quint64 TotalSize = 0;
    quint64 FreeSize = 0;
};

namespace KVSelectDest {

constexpr int ItemHeight = 18;
constexpr int GroupGap = 3;
constexpr int WorkFolderSlots = 5;

using TFolderExists = std::function<bool(const QString &Path)>;

struct TRowSet
{
    std::vector<TDestRow> Rows;
    int Groups = 0; // history, work folders and drives, each when its first entry is shown
};

// Target first, then at most MUFCount history entries, the work folders that exist, the drives
// that are not optical.
TRowSet BuildRows(const QString &Target, const QStringList &History, int MUFCount,
                  const QStringList &WorkFolders, const std::vector<TKVDestDrive> &Drives,
                  const TFolderExists &Exists);

// The history offered: most recent first, existing folders only, none equal to the target and no
// folder twice (paths compare case-sensitively), at most MUFCount.
QStringList HistoryFolders(const TKVDestPathHistory &History, const QString &Target, int MUFCount,
                           const TFolderExists &Exists);

// The client height for the rows: rows x 18 + 3 x groups + 82, within 300 and ScreenHeight - 50.
int ClientHeight(int RowCount, int Groups, int ScreenHeight);
// The client width for the widest path: + 28, within 350 and 800.
int ClientWidth(int MaxPathWidth);
// A row's height: the group's first row (not row 0) gets the gap above it.
int RowHeight(int Row, const TDestListItem &Item, int Proposed = ItemHeight);

// What a key in the list does.
enum TKeyAction {
    kaNone,          // the list's own handling
    kaDriveLetter,   // Value: the letter typed
    kaTarget,        // the proposed folder
    kaWorkFolder,    // Value: slot
    kaHistory,       // Value: history entry
    kaRemoveHistory, // the selected history row
    kaClearHistory,
};
struct TKeyDecision
{
    TKeyAction Action = kaNone;
    int Value = 0;
};
// Key is a Qt key code, Modifiers Qt modifier flags. Digits on the keypad are not handled.
TKeyDecision DecideKey(int Key, Qt::KeyboardModifiers Modifiers);

// Used share of a drive in percent (integer arithmetic); 100 when the total is 0.
int UsedPercent(quint64 Total, quint64 Free);
// The filled width of a usage bar whose frame is FrameWidth wide.
int UsageFillWidth(int FrameWidth, int Used);
// Above 90 red, above 70 orange, above 50 light blue, each blended with Window; else Frame.
QColor UsageColor(int Used, const QColor &Window, const QColor &Frame);
// Alpha of A over B, in 8-bit steps as the list draws it.
QColor GetBlendedColor(const QColor &A, const QColor &B, int Alpha);

// A folder drawn in two parts: its parent part (ending in "/") and its last component. A root
// ("/") is all name.
void SplitPath(const QString &Path, QString &FolderPart, QString &Name);

} // namespace KVSelectDest
