#include "tools/rename/KVRenamePresets.h"

#include "core/KorvabineStartup.h"
#include "settings/KVSettingsFile.h"
#include "shell/KVFileTypes.h"
#include "shell/KVTextUtils.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QStringDecoder>
#include <QStringEncoder>

namespace Korvabine {

namespace {

QString headerOf(const QString &Name)
{
    return QLatin1Char('[') + Name + QLatin1Char(']');
}

// A line that heads a section: a whole "[name]". Any line beginning with "[" still ends the section
// before it, but one cut short names nothing.
bool isHeader(const QString &Line)
{
    return Line.size() >= 2 && Line.startsWith(QLatin1Char('[')) && Line.endsWith(QLatin1Char(']'));
}

// The line after the section that starts at Header: the next "[" line or the end.
int sectionEnd(const QStringList &Lines, int Header)
{
    int i = Header + 1;
    while (i < Lines.size() && !Lines.at(i).startsWith(QLatin1Char('[')))
        ++i;
    return i;
}

// Bytes of a preset file are never large; a bigger file is not one.
constexpr qint64 MaxPresetFileSize = 16 * 1024 * 1024;

// Preset names are one name without regard to case everywhere: a later section whose name an
// earlier one has already is renamed "name (2)", "name (3)" ..., so that each can be chosen.
void renameSameNames(QStringList &Lines)
{
    QSet<QString> taken;
    for (const QString &name : KVSectionNames(Lines))
        taken.insert(name.toCaseFolded());
    QSet<QString> seen;
    // Per name, the number its next repeat tries first: the numbers below it are taken, so that a
    // file of many sections of one name is read in one pass instead of counting up from 2 each time.
    QHash<QString, int> nextNumber;
    for (QString &line : Lines) {
        if (!isHeader(line)) continue;
        const QString name = line.mid(1, line.size() - 2);
        const QString folded = name.toCaseFolded();
        if (!seen.contains(folded)) {
            seen.insert(folded);
            continue;
        }
        int n = nextNumber.value(folded, 2);
        QString other;
        for (; other.isEmpty() || taken.contains(other.toCaseFolded()); ++n)
            other = QStringLiteral("%1 (%2)").arg(name).arg(n);
        nextNumber.insert(folded, n);
        taken.insert(other.toCaseFolded());
        seen.insert(other.toCaseFolded());
        line = headerOf(other);
    }
}

} // namespace

int KVFindSection(const QString &Name, const QStringList &Lines)
{
    const QString header = headerOf(Name);
    for (int i = 0; i < Lines.size(); ++i)
        if (Lines.at(i).compare(header, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

void GetSection(const QString &Name, const QStringList &Lines, QStringList &Out)
{
    const int header = KVFindSection(Name, Lines);
    if (header < 0) return;
    const int end = sectionEnd(Lines, header);
    for (int i = header + 1; i < end; ++i)
        if (!Lines.at(i).isEmpty()) Out.append(Lines.at(i));
}

void DeleteSection(const QString &Name, QStringList &Lines)
{
    const int header = KVFindSection(Name, Lines);
    if (header < 0) return;
    Lines.remove(header, sectionEnd(Lines, header) - header);
}

QStringList KVSectionNames(const QStringList &Lines)
{
    QStringList names;
    for (const QString &line : Lines)
        if (isHeader(line)) names.append(line.mid(1, line.size() - 2));
    return names;
}

void KVPutSection(const QString &Name, const QStringList &RuleLines, QStringList &Lines)
{
    const int header = KVFindSection(Name, Lines);
    if (header < 0) {
        Lines.append(headerOf(Name));
        Lines.append(RuleLines);
        return;
    }
    Lines.remove(header + 1, sectionEnd(Lines, header) - header - 1);
    for (int i = 0; i < RuleLines.size(); ++i)
        Lines.insert(header + 1 + i, RuleLines.at(i));
}

bool KVIsPresetNameValid(const QString &Name)
{
    return !Name.isEmpty() && !KVHasLineBreak(Name);
}

bool TKVPresetFile::Load(const QString &Path)
{
    QByteArray bytes;
    if (!KVReadRegularFile(Path, bytes, nullptr, MaxPresetFileSize)) return false;
    const auto bom = QStringConverter::encodingForData(bytes);
    Encoding = bom.value_or(QStringConverter::System);
    Bom = bom.has_value();
    QStringDecoder decode(Encoding); // skips the byte-order mark
    Lines = KVSplitLines(decode(bytes));
    renameSameNames(Lines);
    return true;
}

bool TKVPresetFile::Save(const QString &Path, QString *Error) const
{
    QStringEncoder encode(Encoding, Bom ? QStringConverter::Flag::WriteBom : QStringConverter::Flag::Default);
    QByteArray bytes;
    for (const QString &line : Lines)
        bytes += encode(line + QStringLiteral("\r\n"));
    // The encoder writes its mark before the first text only: a file of no lines gets it by hand.
    if (Bom && Lines.isEmpty()) bytes = QStringEncoder(Encoding)(QString(QChar(QChar::ByteOrderMark)));
    // Never past the size Load reads: a file it refuses would list no presets at all.
    QString error;
    if (KVWriteSideFile(Path, bytes, &error, MaxPresetFileSize)) return true;
    // The reason alone: the caller names the file itself.
    const QString prefix = Path + QStringLiteral(": ");
    if (Error) *Error = error.startsWith(prefix) ? error.mid(prefix.size()) : error;
    return false;
}

QString KVUserPresetPath(const QString &UserDir)
{
    return QDir(UserDir).filePath(QString::fromLatin1(KVAdvRenameFileName));
}

QString KVDefaultPresetPath()
{
    return QDir(KVDataDir()).filePath(QStringLiteral("default/") + QString::fromLatin1(KVAdvRenameFileName));
}

QString KVPresetPathToRead(const QString &UserDir)
{
    const QString user = KVUserPresetPath(UserDir);
    if (QFileInfo::exists(user)) return user;
    const QString def = KVDefaultPresetPath();
    return QFileInfo::exists(def) ? def : QString();
}

} // namespace Korvabine
