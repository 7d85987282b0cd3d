#pragma once
// The preferences dialog's rules without a window: how a stored option becomes a control's state
// and back, the function-key rows, which controls a choice enables, and how program paths inside
// the program's folder are stored.

#include <QChar>
#include <QString>

class TKVFontSetting;
class TKorvabineSetting;

namespace Korvabine {

// List style combo ("Auto", "Names", "Details", "Thumbnails"): a stored style of 3 or more shows
// "Thumbnails"; a negative one shows nothing.
int KVViewStyleToIndex(int Value);
// The style saved for a combo index: 0 for an index of 4 or more; Old when nothing is shown.
qint16 KVViewStyleFromIndex(int Index, qint16 Old);
// A list of Count items: the index that shows a stored value, -1 when no item stands for it.
int KVChoiceToIndex(int Value, int Count);
// The value a list saves: its index, or Old when it shows nothing (a stored value outside the list
// is kept, never replaced by -1).
int KVChoiceFromIndex(int Index, int Old);

// "Scroll by Page" is ticked for a step of 2; saving gives 2 or 1.
inline bool KVScrollStepChecked(int Value)
{
    return Value == 2;
}
inline qint16 KVScrollStepFromChecked(bool Checked)
{
    return Checked ? 2 : 1;
}

// The restore-hotkey box: the stored character, empty for none.
QString KVShortcutKeyText(QChar Key);
// The key saved from the box: its character when it holds exactly one, else none (never a
// default letter the user did not type).
QChar KVShortcutKeyFromText(const QString &Text);

// The transparency track bar runs from 20 to 255; a saved value is never below 20.
constexpr int KVMinWindowAlpha = 20;
constexpr int KVMaxWindowAlpha = 255;
int KVWindowAlphaFromPosition(int Position);

// A date or time picture saved from its combo: the text as typed, stored in the notation the
// settings file has always used; an empty box keeps the current picture (an empty picture would
// blank every date in the lists).
QString KVPictureFromText(const QString &Text, const QString &Current);

// A font as the preferences show it: "Tahoma, 8 pt", then its styles ("Bold Italic").
QString KVFontDisplayText(const TKVFontSetting &Font);

// Row captions of the function-key list: slots 0 to 6 "F2" to "F8", 7 to 17 "^F1" to "^F11".
constexpr int KVFuncKeySlotCount = 18;
QString KVFuncKeyCaption(int Slot);
// One row of the function-key list: an empty slot has no sub-items; otherwise the name (empty for
// an internal command "#...", else the slot's display name) and the command.
struct TKVFuncKeyRow
{
    bool HasSubItems = false;
    QString Name;
    QString Command;
    bool operator==(const TKVFuncKeyRow &) const = default;
};
TKVFuncKeyRow KVFuncKeyRowOf(const TKorvabineSetting &Settings, int Slot);
// What the list's Name column shows: the row's name, or for an internal command saved without one
// the command's caption (the name itself stays empty, so the slot is saved as it was).
QString KVFuncKeyRowCaption(const TKVFuncKeyRow &Row);
// The slot text a row saves: empty unless it has sub-items and a command; the command alone when
// the name is empty; else "[" name "]" command.
QString KVFuncKeySlotText(const TKVFuncKeyRow &Row);

// Enabled states that follow the list style chosen for a pane.
inline bool KVAlwaysShowSizeEnabled(int StyleIndex)
{
    return StyleIndex == 0;
}
inline bool KVScrollStepEnabled(int StyleIndex)
{
    return StyleIndex < 3;
}
// The delete confirmation's default button after the "Delete" button was hidden: "Delete" (0)
// becomes "Yes" (1); any other choice stays.
int KVDefDelBtnFor(bool ShowDeleteButton, int Index);

// A program chosen in the program's own folder is stored with "$(PROGRAMDIR)" in its place, so a
// portable copy keeps working when it moves.
QString KVProgramPathToSetting(const QString &Path, const QString &ProgramDir);

} // namespace Korvabine
