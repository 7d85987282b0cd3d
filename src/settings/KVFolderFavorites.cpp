/*
 * Holds twenty fixed slots, each item carrying its own slot number, addressed by index in Add,
 * GetItems and IsEmpty. LoadFromFile clears every slot and then reads one of three forms. These
 * are the tab form headed VER2.1, the "=" form headed VER2, which it saves back at once in the tab
 * form, and a headerless list whose line number is the slot. SaveToFile always writes the tab
 * form.
 */
#include "settings/KVFolderFavorites.h"

#include "settings/KVSettingsFile.h"
#include "shell/KVTextUtils.h"

#include <QHash>
#include <stdexcept>

using namespace Korvabine;

namespace {
const QString HeaderV21 = QStringLiteral("KORVABINEFAV.VER2.1");
const QString HeaderV2 = QStringLiteral("KORVABINEFAV.VER2");
constexpr int MaxNameLength = 255;
} // namespace

TKVFolderFavorites::TKVFolderFavorites()
{
    // Gives every item its slot number as Index; a plain array would leave them all 0.
    Clear();
}

TKVFavoriteItem &TKVFolderFavorites::GetItems(int Index)
{
    if (Index < 0 || Index >= SlotCount)
        throw std::out_of_range("Index out of bounds(" + std::to_string(Index) + ")");
    return FItems[size_t(Index)];
}

const TKVFavoriteItem &TKVFolderFavorites::GetItems(int Index) const
{
    return const_cast<TKVFolderFavorites *>(this)->GetItems(Index);
}

bool TKVFolderFavorites::IsEmpty(int Index) const
{
    const TKVFavoriteItem &it = GetItems(Index);
    // A slot with a name but no path counts as empty, so Add with -1 may overwrite it.
    return it.Name.isEmpty() || it.Path.isEmpty();
}

int TKVFolderFavorites::GetAvailableCount() const
{
    int n = 0;
    for (int i = 0; i < SlotCount; ++i)
        if (!IsEmpty(i)) ++n;
    return n;
}

void TKVFolderFavorites::Add(int Index, const QString &Name, const QString &Path)
{
    if (Index == -1) {
        for (int i = 0; i < SlotCount; ++i)
            if (IsEmpty(i)) {
                Index = i;
                break;
            }
        if (Index == -1) return;
    }
    // Any other index, such as 25 or -2, is ignored without notice.
    if (Index < 0 || Index >= SlotCount) return;
    // Cut as every load cuts, so that a name reads back as it was stored.
    FItems[size_t(Index)].Name = Name.left(MaxNameLength);
    FItems[size_t(Index)].Path = Path;
}

void TKVFolderFavorites::Clear()
{
    for (int i = 0; i < SlotCount; ++i)
        FItems[size_t(i)] = TKVFavoriteItem{i, QString(), QString()};
}

bool TKVFolderFavorites::LoadFromFile(const QString &FileName, QString *Error)
{
    // Cleared first, so a failed read leaves all twenty slots empty.
    Clear();
    QStringList lines;
    if (!KVLoadUnicodeLines(FileName, lines, Error)) return false;
    if (lines.isEmpty()) return true;

    const QString &first = lines.first();
    if (first == HeaderV21 || first == HeaderV2) {
        const QChar sep = first == HeaderV2 ? QLatin1Char('=') : QLatin1Char('\t');
        // A name's path is the value of the first line of that name (compared without regard to
        // case), looked up in one pass so that a long damaged file still loads in linear time.
        QHash<QString, QString> firstValue;
        // Walked from the end because insert replaces: the earliest line of a name is inserted
        // last and wins. The key is the whole name, slot digits included.
        for (qsizetype i = lines.size() - 1; i >= 0; --i) {
            const qsizetype p = lines.at(i).indexOf(sep);
            if (p >= 0) firstValue.insert(lines.at(i).left(p).toCaseFolded(), lines.at(i).mid(p + 1));
        }
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QString name = KVNameOf(lines.at(i), sep);
            // The first two characters are the slot: "07Music" is slot 7 named "Music".
            const int slot = WStrToIntDef(name.left(2), -1);
            if (slot < 0 || slot >= SlotCount) continue;
            FItems[size_t(slot)].Name = name.mid(2, MaxNameLength);
            // A later line with the same slot number replaces an earlier one.
            FItems[size_t(slot)].Path = firstValue.value(name.toCaseFolded());
        }
        if (first == HeaderV2) return SaveToFile(FileName, Error);
        return true;
    }

    // The old headerless list: line i is slot i.
    for (int i = 0; i < lines.size() && i < SlotCount; ++i) {
        const QString name = KVNameOf(lines.at(i), QLatin1Char('\t'));
        FItems[size_t(i)].Name = name.left(MaxNameLength);
        // The full name is looked up, before the cut to 255 characters.
        FItems[size_t(i)].Path = KVValueOfName(lines, name, Qt::CaseInsensitive, QLatin1Char('\t'));
    }
    return true;
}

bool TKVFolderFavorites::SaveToFile(const QString &FileName, QString *Error) const
{
    QStringList lines{HeaderV21};
    for (int i = 0; i < SlotCount; ++i) {
        const TKVFavoriteItem &it = FItems[size_t(i)];
        // A tab in the path is allowed: the readers split at the first tab only.
        if (IsEmpty(i) || !KVIsFieldSafe(it.Name) || KVHasLineBreak(it.Path)) continue;
        // Slot 3 named "Docs" at "/data" becomes "03Docs\t/data".
        lines.append(QStringLiteral("%1%2\t%3").arg(i, 2, 10, QLatin1Char('0')).arg(it.Name, it.Path));
    }
    return KVSaveUnicodeLines(FileName, lines, Error);
}

QString KVFavoriteKeyText(int Slot)
{
    if (Slot >= 0 && Slot < 10) return QStringLiteral("Shift+F%1").arg(Slot + 1);
    if (Slot >= 10 && Slot < TKVFolderFavorites::SlotCount)
        return QStringLiteral("Ctrl+Shift+F%1").arg(Slot - 9);
    return QString();
}
