#pragma once
// The order of file names as the user's locale sorts words: case-blind, and with digit runs
// compared by value when numeric ("file9" < "file10"). Sort keys are byte strings whose plain
// unsigned byte order is the name order, so a sort builds each name's key once and then compares
// bytes.

#include <QLocale>
#include <QStringView>
#include <cstdint>
#include <vector>

struct UCollator;

namespace Kvfilelistview {

class TKVNameCollator
{
public:
    // The default locale's collation; the C locale gets the language-neutral order.
    explicit TKVNameCollator(bool Numeric, const QLocale &Locale = QLocale());
    ~TKVNameCollator();
    TKVNameCollator(const TKVNameCollator &) = delete;
    TKVNameCollator &operator=(const TKVNameCollator &) = delete;

    // Appends Name's key at Out[Used..], growing Out as needed; returns the key's length.
    quint32 AppendKey(QStringView Name, std::vector<std::uint8_t> &Out, size_t Used) const;
    // The same order for names of printable ASCII only, from a table of this collation's own
    // order of those characters: far quicker than ICU's keys. Only where the collation tailors
    // none of ASCII; false for a name (or a collation) it does not cover, and what it wrote of
    // that name counts for nothing. Its keys compare only with keys it made.
    bool AppendAsciiKey(QStringView Name, std::vector<std::uint8_t> &Out, size_t Used, quint32 &Length) const;
    // -1, 0 or 1: the same answer as comparing the two keys.
    int Compare(QStringView A, QStringView B) const;

private:
    UCollator *FCollator = nullptr;
    bool FNumeric = false;
    // Rank of each of ' ' .. '~' in the collation's order (equal for letters that differ in
    // case only); empty where ASCII keys are not made.
    std::vector<std::uint8_t> FAsciiRanks;
};

} // namespace Kvfilelistview
