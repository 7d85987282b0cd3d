/*
 * Converts commands to fixed ASCII names and back, and turns a name into the text shown to the
 * user through a language key. The names table is indexed by the command's value, so both
 * conversions depend on its order following the command enumeration. Name-to-command matching
 * ignores case, and a name that matches no entry gives kcNone. Display names come from KVLoadStr
 * under the key "FUNC_" plus the upper-cased name.
 */
#include "core/KVCommands.h"

#include "core/KVLangManager.h"

// Entry i is the name of the command with value i; inserting or moving an entry changes which
// command both conversions give for a name.
const char16_t *const KorvabineCommandNames[KorvabineCommandCount] = {u"None",
                                                                      u"Open",
                                                                      u"OpenWithParam",
                                                                      u"CopyTo",
                                                                      u"MoveTo",
                                                                      u"CopyToLeft",
                                                                      u"CopyToRight",
                                                                      u"MoveToLeft",
                                                                      u"MoveToRight",
                                                                      u"Delete",
                                                                      u"RecycleBin",
                                                                      u"Shred",
                                                                      u"Rename",
                                                                      u"AdvRename",
                                                                      u"ChangeAttr",
                                                                      u"Properties",
                                                                      u"EditDescription",
                                                                      u"Favorites",
                                                                      u"NewFolder",
                                                                      u"Refresh",
                                                                      u"GoToDesktop",
                                                                      u"GoToDocuments",
                                                                      u"GoToMusic",
                                                                      u"GoToPictures",
                                                                      u"GoToVideos",
                                                                      u"GoToDownloads",
                                                                      u"View",
                                                                      u"Edit",
                                                                      u"SelectAll",
                                                                      u"AddToArchive",
                                                                      u"Extract",
                                                                      u"AutoExtract",
                                                                      u"CloseTab",
                                                                      u"SelectAllWithFolder",
                                                                      u"FindNext",
                                                                      u"ExchangePath",
                                                                      u"ShowPathHistory",
                                                                      u"FocusAddressBar",
                                                                      u"NetworkDialog",
                                                                      u"SelectSameName",
                                                                      u"SelectSameExt",
                                                                      u"SelectCurrAndMove",
                                                                      u"Select",
                                                                      u"DeselectAll",
                                                                      u"FTPSiteManager",
                                                                      u"Back",
                                                                      u"Forward",
                                                                      u"OpenAllSelected",
                                                                      u"FolderTree",
                                                                      u"GoToRoot",
                                                                      u"GoToParent",
                                                                      u"GoToLastDest",
                                                                      u"EditCopy",
                                                                      u"EditCut",
                                                                      u"EditPaste",
                                                                      u"InvertSelection",
                                                                      u"NewTab",
                                                                      u"CommandLine",
                                                                      u"SplitFile",
                                                                      u"JoinFiles"};

QString KorvabineCommandToStr(TKorvabineCommand Command)
{
    // Values come from stored settings too, so a stray number must not index past the table.
    if (int(Command) < 0 || int(Command) >= KorvabineCommandCount) return QString();
    // Each entry is a null-terminated UTF-16 literal, so fromUtf16 without a length reads up to
    // the terminator.
    return QString::fromUtf16(KorvabineCommandNames[Command]);
}

TKorvabineCommand StrToKorvabineCommand(const QString &Name)
{
    // A linear scan in table order; the first name that matches wins and its index is cast back to
    // the command. "copyto" matches "CopyTo" at index 3 and gives the command with value 3. An
    // empty string matches no entry.
    for (int i = 0; i < KorvabineCommandCount; ++i)
        if (Name.compare(QStringView(KorvabineCommandNames[i]), Qt::CaseInsensitive) == 0)
            return TKorvabineCommand(i);
    // Unknown names, including those from stored settings, fall back to kcNone.
    return kcNone;
}

QString DisplayNameOfKorvabineCommand(const QString &Name)
{
    // ASCII upper-casing: keys are ASCII whatever the user's locale.
    QString key = QStringLiteral("FUNC_") + Name;
    // Only a to z are changed, by subtracting 32 ('a', 97, becomes 'A', 65); the "FUNC_" prefix is
    // already upper case and any non-ASCII character is left as it is. "CopyTo" gives the key
    // "FUNC_COPYTO".
    for (QChar &c : key)
        if (c >= u'a' && c <= u'z') c = QChar(c.unicode() - 32);
    // The key and the plain command name are both passed to KVLoadStr.
    return Korvabine::KVLoadStr(key, Name);
}
