/*
 * Rules behind the destination chooser, kept apart from any widget: which rows are shown, the
 * history order, the window size, key handling and the drive usage bar. BuildRows gives each row a
 * GroupIndex within its kind. RowHeight uses it to add a gap above each group's first row, and the
 * group count feeds ClientHeight.
 */
#include "operations/KVSelectDestRows.h"

#include "settings/KVDestPathHistory.h"

#include <QSet>
#include <algorithm>

namespace KVSelectDest {

TRowSet BuildRows(const QString &Target, const QStringList &History, int MUFCount,
                  const QStringList &WorkFolders, const std::vector<TKVDestDrive> &Drives,
                  const TFolderExists &Exists)
{
    TRowSet set;
    // Index is the place in the source list; Group is the place among the rows shown, which
    // differs once entries are skipped.
    const auto add = [&set](const QString &Text, int Type, int Index, int Group) {
        set.Rows.push_back(TDestRow{Text, TDestListItem{Type, Index, Group}});
    };
    // The target row belongs to no group. As row 0 it gets no gap, and it adds nothing to Groups.
    if (!Target.isEmpty()) add(Target, ditTarget, 0, 0);
    int shown = 0;
    for (int i = 0; i < History.size() && i < MUFCount; ++i)
        add(History.at(i), ditHistory, i, shown++);
    if (shown > 0) ++set.Groups;
    shown = 0;
    // Empty or missing work folders are skipped, but the rows that are shown keep their slot
    // number j as Index.
    for (int j = 0; j < WorkFolders.size() && j < WorkFolderSlots; ++j)
        if (!WorkFolders.at(j).isEmpty() && Exists(WorkFolders.at(j)))
            add(WorkFolders.at(j), ditWorkFolder, j, shown++);
    if (shown > 0) ++set.Groups;
    shown = 0;
    for (int k = 0; k < int(Drives.size()); ++k)
        if (Drives[size_t(k)].DriveType != 5) add(Drives[size_t(k)].Root, ditDrive, k, shown++);
    if (shown > 0) ++set.Groups;
    return set;
}

QStringList HistoryFolders(const TKVDestPathHistory &History, const QString &Target, int MUFCount,
                           const TFolderExists &Exists)
{
    std::vector<const TKVDestPath *> entries;
    for (int i = 0; i < History.GetCount(); ++i)
        entries.push_back(History.GetDest(i));
    // Latest use first; entries never used keep their order at the end.
    std::stable_sort(entries.begin(), entries.end(), [](const TKVDestPath *A, const TKVDestPath *B) {
        // Entries with a valid last use sort before those without.
        if (A->LastUse.isValid() != B->LastUse.isValid()) return A->LastUse.isValid();
        return A->LastUse > B->LastUse;
    });
    QStringList folders;
    QSet<QString> seen;
    for (const TKVDestPath *entry : entries) {
        if (folders.size() >= MUFCount) break;
        const QString &path = entry->Path;
        // MUFCount counts only paths kept after these filters.
        if (path.isEmpty() || path == Target || seen.contains(path) || !Exists(path)) continue;
        seen.insert(path);
        folders << path;
    }
    return folders;
}

int ClientHeight(int RowCount, int Groups, int ScreenHeight)
{
    // 10 rows in 3 groups give 180 + 9 + 82 = 271, raised to 300. The screen cap wins over the
    // floor: a screen 320 high gives 270.
    const int height = RowCount * ItemHeight + GroupGap * Groups + 82;
    return std::min(std::max(height, 300), ScreenHeight - 50);
}

int ClientWidth(int MaxPathWidth)
{
    // A path 200 wide gives 350; one 900 wide gives 800.
    return std::clamp(MaxPathWidth + 28, 350, 800);
}

int RowHeight(int Row, const TDestListItem &Item, int Proposed)
{
    // Never under 16, whatever the list proposes.
    int height = std::max(Proposed, 16);
    if (Row > 0 && Item.GroupIndex == 0) height += GroupGap;
    return height;
}

TKeyDecision DecideKey(int Key, Qt::KeyboardModifiers Modifiers)
{
    // Any keypad key, digits included, is left to the list.
    if (Modifiers & Qt::KeypadModifier) return {};
    const bool ctrl = Modifiers & Qt::ControlModifier;
    const bool alt = Modifiers & Qt::AltModifier;
    const bool shift = Modifiers & Qt::ShiftModifier;
    const bool none = !ctrl && !alt && !shift;
    const bool letter = Key >= Qt::Key_A && Key <= Qt::Key_Z;
    const bool digit19 = Key >= Qt::Key_1 && Key <= Qt::Key_9;
    // With no modifier or with Shift alone, a letter gives its upper case, so Key_C gives 'C'.
    if (letter && (none || (shift && !ctrl && !alt))) return {kaDriveLetter, Key - Qt::Key_A + 'A'};
    if (Key == Qt::Key_0 && none) return {kaTarget, 0};
    // Key_3, with no modifier or with Alt, picks work-folder slot 2.
    if (digit19 && (none || alt)) return {kaWorkFolder, Key - Qt::Key_1};
    // Ctrl with or without Shift reaches history; Ctrl+Alt does not.
    if (digit19 && ctrl && !alt) return {kaHistory, Key - Qt::Key_1};
    if (Key == Qt::Key_Delete && none) return {kaRemoveHistory, 0};
    if (Key == Qt::Key_Delete && shift && !ctrl && !alt) return {kaClearHistory, 0};
    return {};
}

int UsedPercent(quint64 Total, quint64 Free)
{
    if (Total == 0) return 100;
    // When Free exceeds Total, nothing counts as used.
    const quint64 used = Total > Free ? Total - Free : 0;
    // The 128-bit product keeps used * 100 from overflowing on totals near 2^64. Total 1000 with
    // Free 250 gives 75.
    return int((unsigned __int128)used * 100 / Total);
}

int UsageFillWidth(int FrameWidth, int Used)
{
    // Two pixels of the frame are left out: a frame 102 wide at 75 percent fills 75; a frame under
    // 2 wide fills 0.
    return std::max(0, (FrameWidth - 2) * Used / 100);
}

QColor UsageColor(int Used, const QColor &Window, const QColor &Frame)
{
    // The thresholds are strict: 90 is still orange and 50 stays the frame colour.
    if (Used > 90) return GetBlendedColor(QColor(255, 0, 0), Window, 150);
    if (Used > 70) return GetBlendedColor(QColor(255, 128, 0), Window, 150);
    if (Used > 50) return GetBlendedColor(QColor(166, 202, 240), Window, 150);
    return Frame;
}

QColor GetBlendedColor(const QColor &A, const QColor &B, int Alpha)
{
    // w is B's weight: Alpha 150 gives w = 105/255. With A = 255 and B = 0, a channel comes out as
    // 150.
    const float w = float(255 - Alpha) / 255.0f;
    const auto channel = [w](int a, int b) {
        const quint8 part = quint8(int((1.0f - w) * float(a)));
        return int(quint8(int(w * float(b) + float(part))));
    };
    return QColor(channel(A.red(), B.red()), channel(A.green(), B.green()), channel(A.blue(), B.blue()));
}

void SplitPath(const QString &Path, QString &FolderPart, QString &Name)
{
    const qsizetype slash = Path.lastIndexOf(u'/');
    // No slash, "/" itself, or a trailing slash puts the whole path in Name. "/home/a" splits into
    // "/home/" and "a".
    if (slash < 0 || Path == QLatin1String("/") || slash == Path.size() - 1) {
        FolderPart.clear();
        Name = Path;
        return;
    }
    FolderPart = Path.left(slash + 1);
    Name = Path.mid(slash + 1);
}

} // namespace KVSelectDest
