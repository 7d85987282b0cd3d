#include "panes/sources/NameMask.h"

namespace {

// Wildcard match on case-folded texts; "*" backtracks to its last position only, which is
// enough for "*" and "?" and keeps a mask linear in practice.
bool WildMatch(QStringView Pattern, QStringView Name)
{
    qsizetype p = 0, n = 0, star = -1, mark = 0;
    while (n < Name.size()) {
        // A star in the mask is always a wildcard, even facing a "*" that a name may hold.
        if (p < Pattern.size() && Pattern[p] == u'*') {
            star = p++;
            mark = n;
        } else if (p < Pattern.size() && (Pattern[p] == u'?' || Pattern[p] == Name[n])) {
            ++p;
            ++n;
        } else if (star >= 0) {
            p = star + 1;
            n = ++mark;
        } else {
            return false;
        }
    }
    while (p < Pattern.size() && Pattern[p] == u'*')
        ++p;
    return p == Pattern.size();
}

} // namespace

TKVNameMask::TKVNameMask(const QString &Mask) : FMask(Mask)
{
    FPattern = Mask.toCaseFolded();
    if (FPattern.size() > 1 && FPattern.endsWith(u'.')) {
        FNoDot = true;
        FPattern.chop(1);
    }
    // A dot followed by nothing but stars may also match the end of the name.
    qsizetype end = FPattern.size();
    while (end > 0 && FPattern[end - 1] == u'*')
        --end;
    if (end > 0 && end < FPattern.size() && FPattern[end - 1] == u'.') FShortened = FPattern.left(end - 1);
    FAll = FPattern == QLatin1String("*") || (FPattern.startsWith(u'*') && FShortened == QLatin1String("*"));
}

bool TKVNameMask::Matches(const QString &Name) const
{
    if (FNoDot && Name.contains(u'.')) return false;
    if (FAll) return true;
    const QString folded = Name.toCaseFolded();
    return WildMatch(FPattern, folded) || (!FShortened.isEmpty() && WildMatch(FShortened, folded));
}

TKVMaskList::TKVMaskList(const QString &Filter)
{
    for (const QString &part : Filter.split(u';', Qt::SkipEmptyParts)) {
        const QString mask = part.trimmed();
        if (!mask.isEmpty()) FMasks.emplace_back(mask);
    }
}

int TKVMaskList::IndexOf(const QString &Name) const
{
    for (size_t i = 0; i < FMasks.size(); ++i)
        if (FMasks[i].Matches(Name)) return int(i);
    return -1;
}
