/*
 * Keeps the saved tab lines of each pane (caption, a tab character, path) and moves them to and
 * from a line file. The current form starts with a header line and puts a "[TabN]" line before
 * each pane's tabs. Loading also takes an older form with "[Tabs0]" and "[Tabs1]" sections of
 * caption=path lines, converts them and writes the file back in the current form at once.
 */
#include "settings/KVTabSetting.h"

#include "settings/KVSettingsFile.h"

#include <QFileInfo>
#include <QRegularExpression>

using namespace Korvabine;

namespace {
// A file whose first line is exactly this is read in the current form; any other first line sends
// it down the older-form path.
const QString TabsHeader = QStringLiteral("KORVABINETABS.VER1");

// A pane line is "[Tab", the pane number and "]" and nothing else; anything more (a caption that
// only starts with "[Tab") is a tab line.
int PaneOfLine(const QString &Line)
{
    // At most nine digits keep toInt inside int. "[Tab1]" gives 1; "[Tab]", "[Tab1] x" and
    // "[tab1]" give -1.
    static const QRegularExpression re(QStringLiteral("^\\[Tab([0-9]{1,9})\\]$"));
    const QRegularExpressionMatch m = re.match(Line);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}
} // namespace

TKVTabSetting::TKVTabSetting(int PaneCount) : FPaneCount(PaneCount), FTabs(size_t(PaneCount)) {}

void TKVTabSetting::ClearAll()
{
    for (QStringList &l : FTabs)
        l.clear();
}

QString TKVTabSetting::MakeLine(const QString &Caption, const QString &Path)
{
    if (KVHasLineBreak(Path)) return QString();
    QString caption = Caption;
    for (QChar &c : caption)
        if (c == QLatin1Char('\t') || c == QLatin1Char('\r') || c == QLatin1Char('\n')) c = QLatin1Char(' ');
    return caption + QLatin1Char('\t') + Path;
}

bool TKVTabSetting::LoadFromFile(const QString &FileName, QString *Error)
{
    if (!QFileInfo::exists(FileName)) return true;
    QStringList lines;
    if (!KVLoadUnicodeLines(FileName, lines, Error)) return false;
    // Cleared only after a successful read, so a failed read keeps the tabs already in memory.
    ClearAll();

    if (!lines.isEmpty() && lines.first() == TabsHeader) {
        // Tab lines before the first pane line belong to pane 0.
        int pane = 0;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QString &l = lines.at(i);
            const int p = PaneOfLine(l);
            if (p >= 0) {
                pane = p;
                continue;
            }
            // Lines under a pane number this object does not have are dropped.
            if (!l.isEmpty() && pane < FPaneCount) FTabs[size_t(pane)].append(l);
        }
        return true;
    }

    // Older form: sections "[Tabs0]", "[Tabs1]" with caption=path lines.
    for (int pane = 0; pane < 2 && pane < FPaneCount; ++pane) {
        const QString section = QStringLiteral("[Tabs%1]").arg(pane);
        qsizetype i = 0;
        while (i < lines.size() && lines.at(i).compare(section, Qt::CaseInsensitive) != 0)
            ++i;
        for (++i; i < lines.size(); ++i) {
            const QString &l = lines.at(i);
            // A blank line or the next "[Tabs" header ends the section; lines without "=" are
            // skipped.
            if (l.isEmpty() || l.startsWith(QLatin1String("[Tabs"))) break;
            if (l.contains(QLatin1Char('=')))
                FTabs[size_t(pane)].append(KVNameOf(l) + QLatin1Char('\t') + KVValueOf(l));
        }
    }
    // Whatever the first line was, the file is now saved in the current form, holding only the
    // tabs found under "[Tabs0]" and "[Tabs1]".
    return SaveToFile(FileName, Error);
}

bool TKVTabSetting::SaveToFile(const QString &FileName, QString *Error) const
{
    QStringList lines{TabsHeader};
    for (int pane = 0; pane < FPaneCount; ++pane) {
        lines.append(QStringLiteral("[Tab%1]").arg(pane));
        for (const QString &l : FTabs[size_t(pane)])
            if (!l.isEmpty() && !KVHasLineBreak(l) && PaneOfLine(l) < 0) lines.append(l);
    }
    return KVSaveUnicodeLines(FileName, lines, Error);
}
