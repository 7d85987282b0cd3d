/*
 * Keeps one description per file in a folder's "name=description" file at DatPath, and can also
 * read lines imported from a "descript.ion" file. TKVDescriptions holds the lines, marks itself
 * changed on each edit and gathers error texts. Load must run before any lookup or edit. Save
 * writes only after a change, and removes the file once no line is left. The free functions apply
 * this to a file list, and keep descriptions in step with deleting, copying or moving, and
 * renaming paths. They take the folder from the first path and append errors to an optional list.
 */
#include "panes/KVDescriptions.h"

#include "core/KorvabineUtils.h"
#include "panes/filelist/KVFileList.h"
#include "settings/KVSettingsFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

using Kvfilelistview::TKVFileItem;
using Kvfilelistview::TKVFileList;

namespace {

// A line of "descript.ion" in the name=description form: a quoted name (which may hold blanks)
// loses its quotes and the one character after the closing quote, an unquoted name ends at the
// first blank.
QString IonLineToDat(const QString &Line)
{
    // Example: "my file.txt" note becomes my file.txt=note, with the quotes and the blank after
    // them dropped.
    if (Line.startsWith(QLatin1Char('"'))) {
        const qsizetype close = Line.indexOf(QLatin1Char('"'), 1);
        // With no closing quote only the opening quote goes, so the line usually has no '=' and
        // never matches a name.
        if (close < 0) return Line.mid(1);
        return Line.mid(1, close - 1) + QLatin1Char('=') + Line.mid(close + 2);
    }
    const qsizetype blank = Line.indexOf(QLatin1Char(' '));
    // A line with no blank stays without '=', and IndexIn never matches it.
    if (blank < 0) return Line;
    return Line.left(blank) + QLatin1Char('=') + Line.mid(blank + 1);
}

// "descript.ion" carries its encoding in a byte-order mark; without one it is in the locale's.
bool LoadIonLines(const QString &Path, QStringList &Lines, QString &Error)
{
    // Regular files only: a pipe in its place must not hang the listing of its folder.
    QByteArray bytes;
    if (!Korvabine::KVReadSideFile(Path, bytes, &Error)) return false;
    const auto bom = QStringConverter::encodingForData(bytes);
    // Without a BOM encodingForData has no value, so the system encoding is used.
    QStringDecoder decode(bom.value_or(QStringConverter::System)); // skips the BOM
    const QString text = decode(bytes);
    Lines.clear();
    for (const QString &l : Korvabine::KVSplitLines(text))
        if (!l.isEmpty()) Lines.append(IonLineToDat(l));
    return true;
}

int IndexIn(const QStringList &Lines, const QString &Name, const QList<int> &Skip)
{
    for (qsizetype i = 0; i < Lines.size(); ++i) {
        const QString &l = Lines.at(i);
        const qsizetype p = l.indexOf(QLatin1Char('='));
        // Local names differ by case, so the match is exact.
        if (p > 0 && QStringView(l).left(p) == Name && !Skip.contains(int(i))) return int(i);
    }
    return -1;
}

// Folder and name part of a full path; a trailing "/" of a folder path is not a name of its own.
void SplitPath(const QString &Path, QString &Folder, QString &Name)
{
    QString p = Path;
    // Examples: "/a/b/" gives folder "/a" and name "b"; "/x" gives folder "/"; a bare "x" gives an
    // empty folder.
    while (p.size() > 1 && p.endsWith(QLatin1Char('/')))
        p.chop(1);
    const qsizetype slash = p.lastIndexOf(QLatin1Char('/'));
    Folder = slash < 0 ? QString() : (slash == 0 ? QStringLiteral("/") : p.left(slash));
    Name = p.mid(slash + 1);
}

void Report(QStringList *Errors, const QStringList &More)
{
    if (Errors) Errors->append(More);
}

bool SameFolder(const QString &A, const QString &B)
{
    const QFileInfo a(A);
    const QFileInfo b(B);
    // Canonical paths are compared only when both exist, as a missing path has none; otherwise the
    // cleaned texts are compared.
    return a.exists() && b.exists() ? a.canonicalFilePath() == b.canonicalFilePath()
                                    : QDir::cleanPath(A) == QDir::cleanPath(B);
}

} // namespace

TKVDescriptions::TKVDescriptions(const QString &Folder) : FFolder(Folder) {}

QString TKVDescriptions::DatPath() const
{
    return QDir(FFolder).filePath(QLatin1String(DatFileName));
}

bool TKVDescriptions::DatExists() const
{
    return QFileInfo::exists(DatPath());
}

bool TKVDescriptions::IsValidName(const QString &Name)
{
    // An '=' in the name would split the line at the wrong place when it is read back.
    return !Name.isEmpty() && !Name.contains(QLatin1Char('=')) && !Korvabine::KVHasLineBreak(Name);
}

bool TKVDescriptions::IsValidText(const QString &Text)
{
    return !Korvabine::KVHasLineBreak(Text);
}

bool TKVDescriptions::Load(bool ImportIon)
{
    FLines.clear();
    FIonLines.clear();
    FErrors.clear();
    FChanged = false;
    QString error;
    if (ImportIon) {
        const QString ion = QDir(FFolder).filePath(QLatin1String(IonFileName));
        // A descript.ion that cannot be read fails Load before the dat file is tried.
        if (QFileInfo::exists(ion) && !LoadIonLines(ion, FIonLines, error)) {
            FErrors.append(error);
            return false;
        }
    }
    if (!DatExists()) return true;
    QStringList lines;
    if (!Korvabine::KVLoadUnicodeLines(DatPath(), lines, &error)) {
        FErrors.append(error);
        return false;
    }
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString &l = lines.at(i);
        if (l.isEmpty()) continue; // carries nothing; dropped at the next write
        // A line naming no file is kept, so it is written back unchanged, but it is reported.
        if (l.indexOf(QLatin1Char('=')) <= 0)
            FErrors.append(
                QStringLiteral("%1: line %2 names no file: \"%3\"").arg(DatPath()).arg(i + 1).arg(l));
        FLines.append(l);
    }
    return true;
}

bool TKVDescriptions::Save()
{
    // Nothing changed means no file access at all.
    if (!FChanged) return true;
    if (FLines.isEmpty()) {
        if (DatExists() && !QFile::remove(DatPath())) {
            FErrors.append(DatPath() + QStringLiteral(": cannot be removed"));
            return false;
        }
        FChanged = false;
        return true;
    }
    QString error;
    if (!Korvabine::KVSaveUnicodeLines(DatPath(), FLines, &error)) {
        FErrors.append(error);
        return false;
    }
    FChanged = false;
    return true;
}

int TKVDescriptions::IndexOf(const QString &Name, const QList<int> &Skip) const
{
    return IndexIn(FLines, Name, Skip);
}

bool TKVDescriptions::Find(const QString &Name, QString *Description) const
{
    // The dat lines are searched first, so they take precedence over imported descript.ion lines.
    const QStringList *sources[] = {&FLines, &FIonLines};
    for (const QStringList *lines : sources) {
        const int at = IndexIn(*lines, Name, {});
        if (at >= 0) {
            if (Description) *Description = Korvabine::KVValueOf(lines->at(at));
            return true;
        }
    }
    return false;
}

QString TKVDescriptions::Description(const QString &Name) const
{
    QString text;
    Find(Name, &text);
    return text;
}

void TKVDescriptions::SetLine(int Index, const QString &Line)
{
    // Writing an identical line does not count as a change.
    if (FLines.at(Index) != Line) {
        FLines[Index] = Line;
        FChanged = true;
    }
}

void TKVDescriptions::RemoveLine(int Index)
{
    FLines.removeAt(Index);
    FChanged = true;
}

void TKVDescriptions::PutLine(const QString &Name, const QString &Line)
{
    // Only the first line for the name is replaced.
    const int at = IndexOf(Name);
    if (at >= 0) {
        SetLine(at, Line);
        return;
    }
    FLines.append(Line);
    FChanged = true;
}

bool TKVDescriptions::SetDescription(const QString &Name, const QString &Text)
{
    if (!IsValidName(Name) || !IsValidText(Text)) return false;
    if (Text.isEmpty()) {
        // An empty text removes every line for the name, one per Clear call, until none is left.
        while (Clear(Name)) {
        }
        return true;
    }
    PutLine(Name, Name + QLatin1Char('=') + Text);
    const int first = IndexOf(Name);
    for (int at = IndexOf(Name, {first}); at >= 0; at = IndexOf(Name, {first}))
        RemoveLine(at);
    return true;
}

bool TKVDescriptions::Clear(const QString &Name)
{
    const int at = IndexOf(Name);
    if (at < 0) return false;
    RemoveLine(at);
    return true;
}

bool LoadDescriptions(const QString &Folder, TKVFileList *List, bool ImportIon, QStringList *Errors)
{
    if (!List) return false;
    TKVDescriptions d(Folder);
    const bool read = d.Load(ImportIon);
    // Errors are passed on even when the load failed.
    Report(Errors, d.Errors());
    // Most folders have no descriptions: a large one is then not walked name by name.
    if (!read || d.Empty()) return false;
    bool any = false;
    for (int i = 0; i < List->Count(); ++i) {
        TKVFileItem *item = List->GetItems(i);
        QString text;
        // Find also consults descript.ion lines when they were imported.
        if (d.Find(item->GetFileName(), &text)) {
            item->SetDescription(text);
            any = true;
        }
    }
    return any;
}

bool SaveDescriptions(const QString &Folder, TKVFileList *List, QStringList *Errors, const QStringList *Names)
{
    if (!List) return true;
    TKVDescriptions d(Folder);
    // Only the dat file is loaded, so descriptions shown from a descript.ion are written into it
    // here.
    if (!d.Load(false)) {
        Report(Errors, d.Errors());
        return false;
    }
    bool refused = false;
    for (int i = 0; i < List->Count(); ++i) {
        const TKVFileItem *item = List->GetItems(i);
        const QString name = item->GetFileName();
        // ".." is never described, and when Names is given only those items are touched.
        if (name == QLatin1String("..") || (Names && !Names->contains(name))) continue;
        // An empty description means removal, which SetDescription refuses only for an invalid
        // name, so that case is not reported.
        if (!d.SetDescription(name, item->Description()) && !item->Description().isEmpty()) {
            refused = true;
            Report(Errors,
                   {QStringLiteral("%1: the description of \"%2\" cannot be stored").arg(Folder, name)});
        }
    }
    const bool saved = d.Save();
    Report(Errors, d.Errors());
    return saved && !refused;
}

bool DeleteDescription(const QStringList &Paths, QStringList *Errors)
{
    if (Paths.isEmpty()) return true;
    QString folder;
    QString name;
    SplitPath(Paths.first(), folder, name);
    TKVDescriptions d(folder);
    // No dat file means there is nothing to delete, which counts as success.
    if (!d.DatExists()) return true;
    bool ok = d.Load(false);
    if (ok) {
        for (const QString &p : Paths) {
            SplitPath(p, folder, name);
            // Clear removes the first line for the name only.
            d.Clear(name);
        }
        ok = d.Save();
    }
    Report(Errors, d.Errors());
    return ok;
}

bool CopyDescription(const QStringList &Paths, const QString &DestFolder, bool Move,
                     const QStringList &DestNames, QStringList *Errors)
{
    if (Paths.isEmpty()) return true;
    QString folder;
    QString name;
    SplitPath(Paths.first(), folder, name);
    TKVDescriptions source(folder);
    if (!source.DatExists()) return true;
    // Within one folder only an item that got another name has a line to take.
    const bool sameFolder = SameFolder(folder, DestFolder);
    TKVDescriptions other(DestFolder);
    // Within one folder dest is the same object as source, so every edit lands in one list and is
    // saved once.
    TKVDescriptions &dest = sameFolder ? source : other;
    bool ok = source.Load(false) && (sameFolder || dest.Load(false));
    if (ok) {
        QList<int> moved;
        for (qsizetype i = 0; i < Paths.size(); ++i) {
            SplitPath(Paths.at(i), folder, name);
            // Passing the indexes already moved makes a repeated name find its next line rather
            // than one due for removal.
            const int at = source.IndexOf(name, moved);
            if (at < 0) continue;
            // The comment goes with the name the item got at the destination: a copy renamed on
            // arrival must not take over the line of the file it made way for.
            const QString arrival = DestNames.value(i).isEmpty() ? name : DestNames.value(i);
            // In the same folder an item that kept its name keeps its line.
            if (sameFolder && arrival == name) continue;
            if (!TKVDescriptions::IsValidName(arrival)) {
                ok = false;
                Report(Errors,
                       {QStringLiteral("%1: a description cannot name \"%2\"").arg(dest.Folder(), arrival)});
                continue;
            }
            const QString line = arrival + QLatin1Char('=') + Korvabine::KVValueOf(source.Lines().at(at));
            // A move within one folder renames the line in place.
            if (sameFolder && Move) {
                source.SetLine(at, line);
                continue;
            }
            dest.PutLine(arrival, line);
            // These source lines are removed only after the destination has been saved.
            if (Move) moved.append(at);
        }
        // The destination first: a failed write there must not lose the moved lines.
        const bool saved = dest.Save();
        if (saved && !moved.isEmpty()) {
            // Removing from the highest index down keeps the lower indexes valid, for example 5
            // before 2.
            std::sort(moved.begin(), moved.end(), std::greater<int>());
            for (int at : moved)
                source.RemoveLine(at);
            ok = source.Save() && ok;
        }
        ok = saved && ok;
    }
    Report(Errors, source.Errors());
    // In the same folder dest is source, so its errors are reported once.
    if (!sameFolder) Report(Errors, dest.Errors());
    return ok;
}

bool RenameDescription(const QStringList &OldPaths, const QStringList &NewPaths, QStringList *Errors)
{
    // Empty or mismatched lists do nothing and count as success.
    if (OldPaths.isEmpty() || OldPaths.size() != NewPaths.size()) return true;
    QString folder;
    QString name;
    SplitPath(OldPaths.first(), folder, name);
    TKVDescriptions d(folder);
    if (!d.DatExists()) return true;
    bool ok = d.Load(false);
    if (ok) {
        // Every old name is looked up before any line changes, so that swapping two names
        // (a to b and b to a in one batch) does not find a line renamed a moment ago.
        QList<int> taken;
        QList<QString> newNames;
        for (qsizetype i = 0; i < OldPaths.size(); ++i) {
            SplitPath(OldPaths.at(i), folder, name);
            // Passing the lines taken so far makes two old paths with the same name take different
            // lines; a name with no line adds -1.
            taken.append(d.IndexOf(name, taken));
            SplitPath(NewPaths.at(i), folder, name);
            newNames.append(name);
        }
        for (qsizetype i = 0; i < taken.size(); ++i) {
            if (taken.at(i) < 0) continue;
            if (!TKVDescriptions::IsValidName(newNames.at(i))) {
                ok = false;
                Report(
                    Errors,
                    {QStringLiteral("%1: a description cannot name \"%2\"").arg(d.Folder(), newNames.at(i))});
                continue;
            }
            // The name part is replaced and the description text is kept.
            d.SetLine(taken.at(i),
                      newNames.at(i) + QLatin1Char('=') + Korvabine::KVValueOf(d.Lines().at(taken.at(i))));
        }
        ok = d.Save() && ok;
    }
    Report(Errors, d.Errors());
    return ok;
}
