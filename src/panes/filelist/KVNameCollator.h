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
    // -1, 0 or 1: the same answer as comparing the two keys.
    int Compare(QStringView A, QStringView B) const;

private:
    UCollator *FCollator = nullptr;
};

} // namespace Kvfilelistview
