/*
 * Keeps destination folders as owned entries, each with a use count and a last-use time. Add and
 * DeletePath normalise the given path and match it exactly, case included. LoadFromFile appends
 * the file's entries without merging duplicates. An older name=value file is loaded whole and
 * saved back at once in the headed tab form that SaveToFile writes.
 */
#include "settings/KVDestPathHistory.h"

#include "settings/KVSettingsFile.h"
#include "shell/KVTextUtils.h"

#include <QFileInfo>
#include <algorithm>

using namespace Korvabine;

namespace {
const QString DestHeader = QStringLiteral("KORVABINEDEST.VER1");

// Paths are kept without their trailing "/", except the root itself.
QString NormalisedPath(const QString &Path)
{
    // Only one slash goes: "/a/" gives "/a", "/a//" gives "/a/", and "/" stays as it is.
    if (Path.size() > 1 && Path.endsWith(QLatin1Char('/'))) return Path.chopped(1);
    return Path;
}
} // namespace

QDateTime KVStrToDateTime(const QString &Text)
{
    // 19 is the length of "yyyy/MM/dd HH:mm:ss"; anything after it is ignored.
    if (Text.size() < 19) return QDateTime();
    // A field that is not a number becomes -1, which QDate or QTime then rejects.
    auto num = [&](int from, int len) { return WStrToIntDef(Text.mid(from, len), -1); };
    const QDate d(num(0, 4), num(5, 2), num(8, 2));
    const QTime t(num(11, 2), num(14, 2), num(17, 2));
    if (!d.isValid() || !t.isValid()) return QDateTime();
    return QDateTime(d, t, Qt::LocalTime);
}

void TKVDestPathHistory::Add(const QString &Path)
{
    if (Path.isEmpty()) return;
    const QString p = NormalisedPath(Path);
    for (const auto &e : FList)
        if (e->Path == p) {
            ++e->UseCount;
            e->LastUse = QDateTime::currentDateTime();
            return;
        }
    auto e = std::make_unique<TKVDestPath>();
    e->Path = p;
    e->UseCount = 1;
    e->LastUse = QDateTime::currentDateTime();
    FList.push_back(std::move(e));
}

void TKVDestPathHistory::DeletePath(const QString &Path)
{
    if (Path.isEmpty()) return;
    // Normalised as Add does, so a root entry can be removed too.
    const QString p = NormalisedPath(Path);
    const auto it = std::find_if(FList.begin(), FList.end(), [&](const auto &e) { return e->Path == p; });
    // Only the first match goes; a duplicate loaded from the file stays.
    if (it != FList.end()) FList.erase(it);
}

void TKVDestPathHistory::Sort(int SortType)
{
    // Stable, so equal keys keep their order: counts 3, 1, 3 become 1, 3, 3 with both 3s in their
    // old order.
    if (SortType == dpsMostUsed)
        std::stable_sort(FList.begin(), FList.end(),
                         [](const auto &a, const auto &b) { return a->UseCount < b->UseCount; });
    else if (SortType == dpsLatestUsed)
        std::stable_sort(FList.begin(), FList.end(),
                         [](const auto &a, const auto &b) { return a->LastUse > b->LastUse; });
}

bool TKVDestPathHistory::LoadFromFile(const QString &FileName, QString *Error)
{
    if (!QFileInfo::exists(FileName)) return true;
    QStringList lines;
    if (!KVLoadUnicodeLines(FileName, lines, Error)) return false;

    if (!lines.isEmpty() && lines.first() == DestHeader) {
        // An entry last used exactly at the cut-off is dropped as well.
        const QDateTime cutOff = QDateTime::currentDateTime().addDays(-FMaxAgeDays);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            // Split at tabs only: the writer never quotes, so quotes are part of the path.
            const QStringList f = lines.at(i).split(QLatin1Char('\t'));
            // Empty lines and lines with a tab in the path fail here.
            if (f.size() != 3) continue;
            const QDateTime last = KVStrToDateTime(f.at(2));
            if (!last.isValid() || last <= cutOff) continue;
            auto e = std::make_unique<TKVDestPath>();
            e->Path = f.at(0);
            e->UseCount = WStrToIntDef(f.at(1), 1);
            e->LastUse = last;
            FList.push_back(std::move(e));
        }
        return true;
    }

    // Older form: path=count from the first line on.
    const QDateTime now = QDateTime::currentDateTime();
    // Every line, the first included, is an entry, and each gets the current time as its last use.
    for (const QString &l : lines) {
        auto e = std::make_unique<TKVDestPath>();
        // A line without "=" gives an empty path, which the save below leaves out because no
        // folder exists under it.
        e->Path = KVNameOf(l);
        e->UseCount = WStrToIntDef(KVValueOf(l), 1);
        e->LastUse = now;
        FList.push_back(std::move(e));
    }
    // The load's result is the save's: a failed rewrite reports false though the entries are
    // already in the list.
    return SaveToFile(FileName, Error);
}

bool TKVDestPathHistory::SaveToFile(const QString &FileName, QString *Error) const
{
    QStringList lines{DestHeader};
    for (const auto &e : FList) {
        if (!KVIsFieldSafe(e->Path) || !QFileInfo::exists(e->Path)) continue;
        // An entry never given a time is stamped now, so the next load keeps it.
        const QDateTime t = e->LastUse.isValid() ? e->LastUse : QDateTime::currentDateTime();
        lines.append(e->Path + QLatin1Char('\t') + QString::number(e->UseCount) + QLatin1Char('\t') +
                     t.toString(QStringLiteral("yyyy/MM/dd HH:mm:ss")));
    }
    return KVSaveUnicodeLines(FileName, lines, Error);
}
