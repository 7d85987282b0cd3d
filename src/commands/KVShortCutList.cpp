/*
 * Keeps the keyboard map as "name=key" text lines, filled first from the built-in table, plus a
 * hash from each key value to the line that owns it. Loads, setters and availability changes all
 * end in ListChanged, so CommandOfShortCut needs only one lookup. Which names a load keeps depends
 * on the menu item names set before it. ApplyToForm copies the lines onto the window's actions by
 * object name.
 */
#include "commands/KVShortCutList.h"

#include "commands/KVKeyTexts.h"
#include "core/KVCommands.h"
#include "settings/KVSettingsFile.h"

#include <QAction>
#include <QFileInfo>
#include <QKeySequence>
#include <QObject>

#include <set>

namespace {

// One built-in binding: a menu item of the main window by name, or an internal command.
struct TKVDefaultKey
{
    const char *MenuItem; // null for a command line
    // Read only when MenuItem is null; the line's name is then KorvabineCommandToStr of this
    // value.
    TKorvabineCommand Command;
    const char *Key; // empty: no key
};

// clang-format off
// The built-in key map in file order. Order matters: lookups take the first match, so "Spacebar"
// reaches miSelect before SelectCurrAndMove, and "Delete" has two lines of which the first counts.
// A few texts list Shift before Ctrl; they are kept as first shipped.
const TKVDefaultKey DefaultKeys[] = {
    {"miOpen", kcNone, "Enter"},
    {"miParameterOpen", kcNone, "Ctrl+Enter"},
    {"miOpenAllSelectedFiles", kcNone, "Ctrl+Alt+Enter"},
    {"miCopyTo", kcNone, "Alt+C"},
    {"miMoveTo", kcNone, "Alt+M"},
    {"miDelete", kcNone, "Alt+D"},
    {"miShred", kcNone, "Shift+Ctrl+D"},
    {"miRename", kcNone, "Alt+R"},
    {"miAdvRename", kcNone, "Shift+Alt+R"},
    {"miChangeAttributes", kcNone, "Ctrl+Z"},
    {"miCalculateSelectedFolderSize", kcNone, "Ctrl+Shift+R"},
    {"miProperties", kcNone, "F9"},
    {"miDescription", kcNone, "Alt+Enter"},
    {"miFileInfo", kcNone, "Shift+Enter"},
    {"miCreateEmptyFile", kcNone, "Ctrl+N"},
    {"miShortcutOnDesktop", kcNone, "Ctrl+K"},
    {"miShortcutOnQuickLaunch", kcNone, ""},
    {"miExit", kcNone, "Alt+X"},
    {"miFolderTree", kcNone, "F10"},
    {"miFavorites", kcNone, "F11"},
    {"miNewFolder", kcNone, "Alt+K"},
    {"miHistoryBack", kcNone, "Alt+Left"},
    {"miHistoryForward", kcNone, "Alt+Right"},
    {"miToParent", kcNone, "Backspace"},
    {"miToRoot", kcNone, "\\"},
    {"miToLastDest", kcNone, "Ctrl+Backspace"},
    {"miNetwork", kcNone, "Shift+/"},
    {"miWorkFolder1", kcNone, "Ctrl+1"},
    {"miWorkFolder2", kcNone, "Ctrl+2"},
    {"miWorkFolder3", kcNone, "Ctrl+3"},
    {"miWorkFolder4", kcNone, "Ctrl+4"},
    {"miWorkFolder5", kcNone, "Ctrl+5"},
    {"miGoToWorkFolder1", kcNone, "Alt+1"},
    {"miGoToWorkFolder2", kcNone, "Alt+2"},
    {"miGoToWorkFolder3", kcNone, "Alt+3"},
    {"miGoToWorkFolder4", kcNone, "Alt+4"},
    {"miGoToWorkFolder5", kcNone, "Alt+5"},
    {"miRefresh", kcNone, "Ctrl+R"},
    {"miEditCopy", kcNone, "Ctrl+C"},
    {"miEditCut", kcNone, "Ctrl+X"},
    {"miEditPaste", kcNone, "Ctrl+V"},
    {"miPasteAsShortcut", kcNone, "Shift+Ctrl+V"},
    {"miCopyFullPath", kcNone, "Ctrl+Alt+F"},
    {"miCopyFileName", kcNone, "Ctrl+Alt+A"},
    {"miCopyPath", kcNone, "Ctrl+Alt+R"},
    {"miSelect", kcNone, "Spacebar"},
    {"miSelectAll", kcNone, "Alt+U"},
    {"miInvertSelection", kcNone, "Num *"},
    {"miAdvSelect", kcNone, "Num +"},
    {"miAdvDeselect", kcNone, "Num -"},
    {"miRestoreLastSel", kcNone, "Shift+Backspace"},
    {"miSelectSameExt", kcNone, "Num /"},
    {"miSelectSameName", kcNone, "Ctrl+Num /"},
    {"miFind", kcNone, "Ctrl+F"},
    {"miFindNext", kcNone, "Shift+Ctrl+F"},
    {"miDualView", kcNone, "Alt+F2"},
    {"miShowFolders", kcNone, "Alt+F3"},
    {"miNewTab", kcNone, "Ctrl+T"},
    {"miListStyleAuto", kcNone, ""},
    {"miListStyleNames", kcNone, ""},
    {"miListStyleDetails", kcNone, ""},
    {"miListStyleThumbs", kcNone, ""},
    {"miColAuto", kcNone, "Ctrl+Alt+0"},
    {"miCol1", kcNone, "Ctrl+Alt+1"},
    {"miCol2", kcNone, "Ctrl+Alt+2"},
    {"miCol3", kcNone, "Ctrl+Alt+3"},
    {"miCol4", kcNone, "Ctrl+Alt+4"},
    {"miCol5", kcNone, "Ctrl+Alt+5"},
    {"miCol6", kcNone, "Ctrl+Alt+6"},
    {"miSortByNone", kcNone, "Ctrl+Alt+O"},
    {"miSortByName", kcNone, "Ctrl+Alt+N"},
    {"miSortByExt", kcNone, "Ctrl+Alt+E"},
    {"miSortBySize", kcNone, "Ctrl+Alt+S"},
    {"miSortByTime", kcNone, "Ctrl+Alt+T"},
    {"miSortByAttr", kcNone, "Ctrl+Alt+B"},
    {"miSortDescend", kcNone, "Ctrl+Alt+Num -"},
    {"miFilterCustom", kcNone, "Ctrl+I"},
    {"miShowHidden", kcNone, "Alt+Z"},
    {"miToDesktop", kcNone, "Ctrl+D"},
    {"miToDocuments", kcNone, "Ctrl+G"},
    {"miToPictures", kcNone, "Ctrl+Q"},
    {"miToMusic", kcNone, "Ctrl+S"},
    {"miToVideos", kcNone, "Ctrl+O"},
    {"miToDownloads", kcNone, ""},
    {"miControlPanel", kcNone, "Alt+F12"},
    {"miAddRemoveProg", kcNone, "Alt+F11"},
    {"miRecycleBin", kcNone, "Ctrl+B"},
    {"miEmptyRecycleBin", kcNone, "Shift+Ctrl+B"},
    {"miToTemp", kcNone, "Ctrl+P"},
    {"miEmptyTemp", kcNone, "Shift+Ctrl+P"},
    {"miCommandLine", kcNone, "/"},
    {"miArcAdd", kcNone, "Ctrl+A"},
    {"miArcMove", kcNone, "Ctrl+Shift+A"},
    {"miArcExtract", kcNone, "Ctrl+E"},
    {"miArcExtractToCurr", kcNone, "Ctrl+Shift+E"},
    {"miArcExtractToFolder", kcNone, ""},
    {"miArcExtractAuto", kcNone, "Alt+Q"},
    {"miFTPQuickConnect", kcNone, ""},
    {"miFTPManageSites", kcNone, ""},
    {"miFTPDisconnect", kcNone, ""},
    {"miMapNetworkDrive", kcNone, ""},
    {"miUnmapNetworkDrive", kcNone, ""},
    {"miTextViewer", kcNone, "Alt+V"},
    {"miTextEditor", kcNone, "Alt+B"},
    {"miClearDescriptions", kcNone, ""},
    {"miSaveList", kcNone, ""},
    {"miSplitFile", kcNone, "Ctrl+Alt+L"},
    {"miJoinFile", kcNone, "Ctrl+Alt+J"},
    {"miDiskCopy", kcNone, ""},
    {"miCleanupDisk", kcNone, ""},
    {"miCompareFolder", kcNone, ""},
    {"miOptions", kcNone, "Ctrl+F12"},
    {nullptr, kcCopyToLeft, "Ctrl+Left"},
    {nullptr, kcCopyToRight, "Ctrl+Right"},
    {nullptr, kcMoveToLeft, "Ctrl+Alt+Left"},
    {nullptr, kcMoveToRight, "Ctrl+Alt+Right"},
    {nullptr, kcCopyTo, "Insert"},
    {nullptr, kcMoveTo, "Shift+Insert"},
    {nullptr, kcSelectAllWithFolder, "Ctrl+Num *"},
    {nullptr, kcFindNext, "Ctrl+L"},
    {nullptr, kcExchangePath, ""},
    {nullptr, kcShowPathHistory, "Alt+Down"},
    {nullptr, kcRecycleBin, "Delete"},
    {nullptr, kcDelete, "Shift+Delete"},
    {nullptr, kcDelete, "Shift+Alt+D"},
    {nullptr, kcShred, "Ctrl+Shift+Delete"},
    {nullptr, kcFocusAddressBar, "Alt+`"},
    {nullptr, kcSelectSameName, "Shift+,"},
    {nullptr, kcSelectSameExt, "Shift+."},
    {nullptr, kcCloseTab, "Ctrl+W"},
    {nullptr, kcSelectCurrAndMove, "Spacebar"},
};
// clang-format on

QString NameOfLine(const QString &Line)
{
    return Korvabine::KVNameOf(Line);
}

QString KeyTextOfLine(const QString &Line)
{
    return Korvabine::KVValueOf(Line);
}

} // namespace

// Each table row becomes one line, in table order. A row with no key gives a line ending in "=",
// which names the item but binds nothing. The version follows the header in the file, so the first
// line written is "KORVABINESHORTCUT1.0".
TKVShortCutList::TKVShortCutList() : FVersion(QStringLiteral("1.0"))
{
    for (const TKVDefaultKey &d : DefaultKeys) {
        const QString name = d.MenuItem ? QString::fromLatin1(d.MenuItem) : KorvabineCommandToStr(d.Command);
        FList.append(name + QLatin1Char('=') + QLatin1String(d.Key));
    }
    // Without this rebuild the hash is empty and no key finds its command.
    ListChanged();
}

void TKVShortCutList::SetMenuItemNames(const QStringList &Names)
{
    // Replaces the names from an earlier call, stored in lower case for IsKnownName. The names
    // only affect the next load; lines already in the list stay.
    FMenuItemNames.clear();
    for (const QString &name : Names)
        FMenuItemNames.insert(name.toLower());
}

bool TKVShortCutList::IsKnownName(const QString &Name) const
{
    // Built once per process from the table's menu item rows. Command names are left out because
    // the last test asks StrToKorvabineCommand, which gets the name as given.
    static const QSet<QString> builtIn = [] {
        QSet<QString> names;
        for (const TKVDefaultKey &d : DefaultKeys)
            if (d.MenuItem) names.insert(QString::fromLatin1(d.MenuItem).toLower());
        return names;
    }();
    const QString lower = Name.toLower();
    return builtIn.contains(lower) || FMenuItemNames.contains(lower) || StrToKorvabineCommand(Name) != kcNone;
}

void TKVShortCutList::ListChanged()
{
    FKeyLines.clear();
    // With the built-in lines, "Spacebar" sits on miSelect and later on the kcSelectCurrAndMove
    // line, and the hash keeps miSelect. If miSelect is unavailable, its line is passed over and
    // the later line takes Spacebar. Keys compare as values, so "Shift+Ctrl+D" and "Ctrl+Shift+D"
    // are one key.
    for (int i = 0; i < FList.size(); ++i) {
        const QKeyCombination k = StrToShortCut(KeyTextOfLine(FList.at(i)));
        // The first line of a key wins, as the lookup in file order did; a command the user
        // cannot see binds nothing.
        if (!KVIsNoKey(k) && !FKeyLines.contains(k.toCombined()) && !IsUnavailable(NameOfLine(FList.at(i))))
            FKeyLines.insert(k.toCombined(), i);
    }
}

QString TKVShortCutList::GetCommands(int Index) const
{
    return NameOfLine(FList.at(Index));
}

int TKVShortCutList::IndexOfName(const QString &Name) const
{
    // Whatever comes back for a missing name goes to the ...At methods, which treat any index
    // outside the list as no line.
    return Korvabine::KVIndexOfName(FList, Name, Qt::CaseInsensitive);
}

bool TKVShortCutList::CheckLine(const QString &Line, int LineNo)
{
    const auto report = [&](const QString &Why) {
        FErrors.append(QStringLiteral("line %1: %2: \"%3\"").arg(LineNo).arg(Why, Line));
        return false;
    };
    if (!Line.contains(QLatin1Char('='))) return report(QStringLiteral("no \"=\""));
    if (NameOfLine(Line).trimmed().isEmpty()) return report(QStringLiteral("no name"));
    const QString key = KeyTextOfLine(Line);
    // An empty key text is allowed and means the name binds nothing.
    if (!key.isEmpty() && KVIsNoKey(StrToShortCut(key))) return report(QStringLiteral("not a key"));
    return true;
}

bool TKVShortCutList::LoadFromFile(const QString &Path)
{
    FErrors.clear();
    const QString header = QLatin1String(FileHeader) + FVersion;
    // A missing file is not an error: the current lines are written to it, and the result is that
    // write's result.
    if (!QFileInfo::exists(Path)) return WriteFile(Path);

    QStringList lines;
    QString error;
    if (!Korvabine::KVLoadAsciiLines(Path, lines, &error, MaxFileSize)) {
        FErrors.append(error);
        return false;
    }
    QStringList valid;
    // The header must match exactly, version included. Any other version, or no header at all,
    // takes the merge path below.
    const bool current = !lines.isEmpty() && lines.first() == header;
    // In a current file the loop starts past the header. Otherwise a first line holding another
    // version's header is skipped, while the first line of an unmarked file is read as an entry.
    // CheckLine runs first, so a malformed line is reported even when its name is unknown. A
    // well-formed line with an unknown name is dropped and leaves nothing in Errors().
    for (int i = current ? 1 : 0; i < lines.size(); ++i)
        if (!(i == 0 && lines.at(i).startsWith(QLatin1String(FileHeader))) && CheckLine(lines.at(i), i + 1) &&
            IsKnownName(NameOfLine(lines.at(i))))
            valid.append(lines.at(i));
    if (current) {
        // The file's lines replace the list whole, so a built-in name that the file lacks has no
        // line afterwards.
        FList = valid;
        ListChanged();
        return true;
    }
    // An older or unmarked file: its keys win by name, the built-in map decides the names and order.
    QHash<QString, int> firstOfName;
    for (int i = 0; i < valid.size(); ++i) {
        const QString name = NameOfLine(valid.at(i)).toLower();
        if (!firstOfName.contains(name)) firstOfName.insert(name, i);
    }
    // Each list line whose name the file also has becomes that file line verbatim, spelling
    // included. File lines for names the list lacks, and second lines of a name, are left out.
    // Example: from "miOpen=F3" and "miOpen=F4" the list keeps "miOpen=F3", and F4 is lost.
    for (QString &line : FList)
        if (const auto at = firstOfName.constFind(NameOfLine(line).toLower()); at != firstOfName.constEnd())
            line = valid.at(at.value());
    ListChanged();
    // Writing back with the current header sends the next load down the direct path.
    return WriteFile(Path);
}

bool TKVShortCutList::SaveToFile(const QString &Path)
{
    FErrors.clear();
    return WriteFile(Path);
}

bool TKVShortCutList::WriteFile(const QString &Path)
{
    QStringList lines = FList;
    lines.prepend(QLatin1String(FileHeader) + FVersion);
    QString error;
    // Every line gets CR LF, so a file read just under the limit can come out over it: that save is
    // refused rather than written for the next start to refuse.
    if (!Korvabine::KVSaveAsciiLines(Path, lines, &error, MaxFileSize)) {
        FErrors.append(error);
        return false;
    }
    return true;
}

void TKVShortCutList::SetUnavailable(const QStringList &Names)
{
    // Rebuilds the hash, because availability decides which line owns each key.
    FUnavailable = Names;
    ListChanged();
}

bool TKVShortCutList::IsUnavailable(const QString &Name) const
{
    return FUnavailable.contains(Name, Qt::CaseInsensitive);
}

QString TKVShortCutList::CommandOfShortCut(QKeyCombination Key) const
{
    // Matches the whole combined value, so a key that carries any modifier bit besides Ctrl,
    // Shift, Alt or the keypad bit finds no line.
    if (KVIsNoKey(Key)) return QString();
    const auto at = FKeyLines.constFind(Key.toCombined());
    return at == FKeyLines.constEnd() ? QString() : NameOfLine(FList.at(at.value()));
}

void TKVShortCutList::RemainKeys(Qt::KeyboardModifiers Modifiers, QStringList &Out) const
{
    // Example: with "Ctrl+Alt+Num -" bound and Modifiers set to Ctrl|Alt, used gets Key_Minus with
    // the keypad bit. "Num -" is then left out while "-" stays. Lines of unavailable commands are
    // skipped, so their keys count as free. Out is only appended to.
    Modifiers &= KVShortCutModifiers;
    std::set<int> used; // key plus keypad bit: "Num -" and "-" are different keys
    for (const QString &line : FList) {
        if (IsUnavailable(NameOfLine(line))) continue;
        const QKeyCombination k = StrToShortCut(KeyTextOfLine(line));
        if (!KVIsNoKey(k) && (k.keyboardModifiers() & KVShortCutModifiers) == Modifiers)
            used.insert(QKeyCombination(k.keyboardModifiers() & Qt::KeypadModifier, k.key()).toCombined());
    }
    for (const QString &text : KVAllKeyTexts())
        if (!used.count(StrToShortCut(text).toCombined())) Out.append(text);
}

QKeyCombination TKVShortCutList::GetShortCut(const QString &Name) const
{
    return GetShortCutAt(IndexOfName(Name));
}

bool TKVShortCutList::SetShortCut(const QString &Name, QKeyCombination Key)
{
    return SetShortCutAt(IndexOfName(Name), Key);
}

QKeyCombination TKVShortCutList::GetShortCutAt(int Index) const
{
    if (Index < 0 || Index >= FList.size()) return KVNoKey();
    return StrToShortCut(KeyTextOfLine(FList.at(Index)));
}

bool TKVShortCutList::SetShortCutAt(int Index, QKeyCombination Key)
{
    // A key that ShortCutToStr cannot name gives empty text. The KVIsNoKey test refuses that case
    // but lets no key clear the line to "name=". The name part stays as it was, and the key is
    // written in Ctrl, Shift, Alt order.
    const QString text = ShortCutToStr(Key);
    if (Index < 0 || Index >= FList.size() || (text.isEmpty() && !KVIsNoKey(Key))) return false;
    FList[Index] = NameOfLine(FList.at(Index)) + QLatin1Char('=') + text;
    // A hidden command keeps no key that is now in use, or it would come back with it.
    if (!KVIsNoKey(Key))
        for (qsizetype i = 0; i < FList.size(); ++i)
            if (i != Index && IsUnavailable(NameOfLine(FList.at(i))) &&
                StrToShortCut(KeyTextOfLine(FList.at(i))) == Key)
                FList[i] = NameOfLine(FList.at(i)) + QLatin1Char('=');
    // Available lines that hold the same key keep it, and the rebuild lets the first of them own
    // the key.
    ListChanged();
    return true;
}

void TKVShortCutList::ApplyToForm(QObject *Form) const
{
    // Lines are applied in list order, and each sets every action of its name. When two lines
    // share a name, the later one stays, unlike key lookup where the first wins. Names match in
    // lower case, and actions with no object name are never touched.
    if (!Form) return;
    // Actions by name, looked up once per line rather than each line against every action.
    QMultiHash<QString, QAction *> actions;
    for (QAction *a : Form->findChildren<QAction *>())
        if (!a->objectName().isEmpty()) actions.insert(a->objectName().toLower(), a);
    for (const QString &line : FList) {
        const QString name = NameOfLine(line);
        if (name.isEmpty()) continue;
        const auto [first, last] = actions.equal_range(name.toLower());
        if (first == last) continue;
        // An unavailable command's actions get an empty sequence rather than keeping an earlier
        // shortcut.
        const QKeyCombination k = IsUnavailable(name) ? KVNoKey() : StrToShortCut(KeyTextOfLine(line));
        for (auto it = first; it != last; ++it)
            it.value()->setShortcut(KVIsNoKey(k) ? QKeySequence() : QKeySequence(k));
    }
}
