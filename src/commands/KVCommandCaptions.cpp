/*
 * Turns a binding's name into the caption a user reads, and gathers the menu bar's accelerator
 * letters, both from the form lines of the language in Korvabine::KZLang. GetCommandDisplayName
 * tries the language line first, then KVMenuItemCaption when it is set, then the internal
 * command's display name. Only captions from the first two sources are cleaned and get the
 * work-folder phrase.
 */
#include "commands/KVCommandCaptions.h"

#include "commands/KVKeyEditRules.h"
#include "core/KVCommands.h"
#include "core/KVLangManager.h"
#include "settings/KVSettingsFile.h"

#include <QStringList>

namespace {

// The value of the first form-section line of that key; false when the language has none.
bool FormLineValue(const QString &Key, QString &Value)
{
    // With no language loaded, GetCommandDisplayName falls back to the running window and
    // KVMenuBarAltLetters returns no letters.
    if (!Korvabine::KZLang) return false;
    const QStringList lines = Korvabine::KZLang->FormLines();
    const int at = Korvabine::KVIndexOfName(lines, Key, Qt::CaseInsensitive);
    if (at < 0) return false;
    Value = Korvabine::KVValueOf(lines.at(at));
    return true;
}

// A language may give the phrase with "%s" where the folder goes, or the bare words before it.
QString WithPhrase(const QString &Key, const QString &Default, const QString &Text)
{
    const QString phrase = Korvabine::KVLoadStr(Key, Default);
    // A phrase with "%s" has the folder formatted into it; a phrase without it, such as "Set",
    // gives "Set Folder 1" for the caption "Folder 1".
    return phrase.contains(QLatin1String("%s")) ? Korvabine::KVFormat(phrase, Text) : phrase + u' ' + Text;
}

} // namespace

QString GetCommandDisplayName(const QString &Name)
{
    QString caption;
    if (!FormLineValue(QStringLiteral("Menu.") + Name, caption)) {
        // KVMenuItemCaption is consulted only when it is set and the language has no line; an
        // empty answer falls through to the internal command's name.
        if (KVMenuItemCaption) caption = KVMenuItemCaption(Name);
        if (caption.isEmpty()) return DisplayNameOfKorvabineCommand(Name);
    }
    // Captions of three characters or fewer come back as they stand, without cleaning or a
    // work-folder phrase.
    if (caption.size() <= 3) return caption;
    caption = KVCleanMenuCaption(caption);
    // The names are matched anywhere within Name and with case.
    if (Name.contains(QLatin1String("miGoToWorkFolder")))
        return WithPhrase(QStringLiteral("WFGOTO"), QStringLiteral("Go to %s"), caption);
    if (Name.contains(QLatin1String("miWorkFolder")))
        return WithPhrase(QStringLiteral("WFSET"), QStringLiteral("Set %s"), caption);
    return caption;
}

QString KVMenuBarAltLetters()
{
    static const char *const buttons[] = {"tbFile",    "tbFolder",  "tbEdit",  "tbView", "tbSystem",
                                          "tbArchive", "tbConnect", "tbTools", "tbHelp"};
    QString letters;
    for (const char *button : buttons) {
        QString caption;
        // A button whose language line is missing, or whose caption has no accelerator, adds no
        // letter, so the result can hold fewer than nine letters; their order is the array's.
        if (!FormLineValue(QStringLiteral("ToolButton.") + QLatin1String(button), caption)) continue;
        const QChar letter = KVAcceleratorOf(caption);
        if (!letter.isNull()) letters += letter;
    }
    return letters;
}
