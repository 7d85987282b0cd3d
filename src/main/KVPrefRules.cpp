/*
 * These are small conversions between stored settings and the preferences dialog's control states.
 * Where a control can show nothing, the conversion takes the old value, so saving an untouched
 * control keeps what was stored. KVFuncKeyRowOf, KVFuncKeyRowCaption and KVFuncKeySlotText carry a
 * function-key slot into a list row and back.
 */
#include "main/KVPrefRules.h"

#include "core/KVLangManager.h"
#include "settings/KorvabineSetting.h"

#include <QDir>

namespace Korvabine {

int KVViewStyleToIndex(int Value)
{
    if (Value < 0) return -1;
    // Example: a stored 5 shows index 3.
    return Value >= 3 ? 3 : Value;
}

qint16 KVViewStyleFromIndex(int Index, qint16 Old)
{
    if (Index < 0) return Old;
    // Example: index 2 saves 2, and index 4 saves 0.
    return Index >= 4 ? 0 : qint16(Index);
}

int KVChoiceToIndex(int Value, int Count)
{
    return Value >= 0 && Value < Count ? Value : -1;
}

int KVChoiceFromIndex(int Index, int Old)
{
    return Index < 0 ? Old : Index;
}

QString KVShortcutKeyText(QChar Key)
{
    return Key.isNull() ? QString() : QString(Key);
}

QChar KVShortcutKeyFromText(const QString &Text)
{
    if (Text.size() != 1) return QChar();
    const QChar c = Text.at(0);
    // A control character cannot be typed as a key and could not be stored on its line.
    return c.unicode() < 0x20 ? QChar() : c;
}

int KVWindowAlphaFromPosition(int Position)
{
    return qBound(KVMinWindowAlpha, Position, KVMaxWindowAlpha);
}

QString KVPictureFromText(const QString &Text, const QString &Current)
{
    return Text.isEmpty() ? Current : Text;
}

QString KVFuncKeyCaption(int Slot)
{
    // Example: slot 6 gives "F8", slot 7 gives "^F1", and slot 17 gives "^F11".
    return Slot < 7 ? QStringLiteral("F%1").arg(Slot + 2) : QStringLiteral("^F%1").arg(Slot - 6);
}

QString KVFontDisplayText(const TKVFontSetting &Font)
{
    QStringList styles;
    if (Font.style & TKVFontSetting::fsBold)
        styles << KVLoadStr(QStringLiteral("FONT_BOLD"), QStringLiteral("Bold"));
    if (Font.style & TKVFontSetting::fsItalic)
        styles << KVLoadStr(QStringLiteral("FONT_ITALIC"), QStringLiteral("Italic"));
    if (Font.style & TKVFontSetting::fsUnderline)
        styles << KVLoadStr(QStringLiteral("FONT_UNDERLINE"), QStringLiteral("Underline"));
    if (Font.style & TKVFontSetting::fsStrikeOut)
        styles << KVLoadStr(QStringLiteral("FONT_STRIKEOUT"), QStringLiteral("Strike-out"));
    QString text =
        KVFormat(KVLoadStr(QStringLiteral("FONT_TEXT"), QStringLiteral("%s, %d pt")), Font.name, Font.size);
    // With the default format, the result is "Tahoma, 8 pt, Bold Italic".
    if (!styles.isEmpty()) text += QStringLiteral(", ") + styles.join(QLatin1Char(' '));
    return text;
}

TKVFuncKeyRow KVFuncKeyRowOf(const TKorvabineSetting &Settings, int Slot)
{
    // Slot must lie from 0 to KVFuncKeySlotCount - 1; it is not checked here.
    const QString &text = Settings.funckeys[size_t(Slot)];
    if (text.isEmpty()) return {};
    TKVFuncKeyRow row;
    row.HasSubItems = true;
    // Text beginning with "#" leaves Name empty, so saving writes the command alone, as it was.
    if (!text.startsWith(QLatin1Char('#'))) row.Name = Settings.GetFuncKeyDisplayName(Slot);
    row.Command = Settings.GetFuncKeyCommand(Slot);
    return row;
}

QString KVFuncKeyRowCaption(const TKVFuncKeyRow &Row)
{
    if (!Row.Name.isEmpty() || !Row.Command.startsWith(QLatin1Char('#'))) return Row.Name;
    return KVFuncKeyDisplayName(Row.Command);
}

QString KVFuncKeySlotText(const TKVFuncKeyRow &Row)
{
    if (!Row.HasSubItems || Row.Command.isEmpty()) return QString();
    if (Row.Name.isEmpty()) return Row.Command;
    return QLatin1Char('[') + Row.Name + QLatin1Char(']') + Row.Command;
}

int KVDefDelBtnFor(bool ShowDeleteButton, int Index)
{
    // Example: a hidden Delete button with index 0 gives 1, while index 2 stays 2.
    return !ShowDeleteButton && Index == 0 ? 1 : Index;
}

QString KVProgramPathToSetting(const QString &Path, const QString &ProgramDir)
{
    // cleanPath drops a trailing "/", so "/opt/kv/" and "/opt/kv" both turn "/opt/kv/bin/x" into
    // "$(PROGRAMDIR)/bin/x", while "/opt/kvx/y" stays as it is. An empty folder or the root is
    // refused because every absolute path starts with "/".
    const QString dir = QDir::cleanPath(ProgramDir);
    if (dir.isEmpty() || dir == QLatin1String("/")) return Path;
    // Only the folder itself as the path's start, never a folder that merely begins with its name.
    if (Path.startsWith(dir + QLatin1Char('/')))
        return QStringLiteral("$(PROGRAMDIR)") + Path.mid(dir.size());
    return Path;
}

} // namespace Korvabine
