#pragma once
// File-name masks as users type them into a filter: "*.exe;*.txt;a??.dll". Matching ignores case,
// "*" is any run of characters, "?" exactly one; a trailing ".*" also matches names without that
// dot ("*.*" matches every name, "readme.*" matches "readme"), and a trailing "." asks for names
// without any dot ("*." lists files that have no extension).

#include <QString>
#include <QStringList>
#include <vector>

class TKVNameMask
{
public:
    explicit TKVNameMask(const QString &Mask);
    bool Matches(const QString &Name) const;
    // True when every name matches, whatever it is.
    bool MatchesAll() const { return FAll && !FNoDot; }
    const QString &Mask() const { return FMask; }

private:
    QString FMask;
    QString FPattern;   // case-folded
    QString FShortened; // the pattern without its trailing ".*", or empty
    bool FAll = false;
    bool FNoDot = false;
};

class TKVMaskList
{
public:
    // Masks separated by ";"; blanks around a mask and empty masks are dropped.
    explicit TKVMaskList(const QString &Filter);
    // Index of the first mask the name matches, or -1.
    int IndexOf(const QString &Name) const;
    bool Matches(const QString &Name) const { return IndexOf(Name) >= 0; }
    int Count() const { return int(FMasks.size()); }
    // True when IndexOf is 0 for every name, so a lister need not look at the names.
    bool FirstMatchesAll() const { return !FMasks.empty() && FMasks.front().MatchesAll(); }

private:
    std::vector<TKVNameMask> FMasks;
};
