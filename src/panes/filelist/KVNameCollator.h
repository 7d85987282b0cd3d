#pragma once
// The order of file names as the user's locale sorts words: case-blind, and with digit runs
// compared by value when numeric ("file9" < "file10"). Sort keys are byte strings whose plain
// unsigned byte order is the name order, so a sort builds each name's key once and then compares
// bytes.

#include <QLocale>
#include <QStringView>
#include <array>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

struct UCollator;

namespace Kvfilelistview {

// std::allocator whose elements made without a value are left as the memory holds them: a buffer
// that is written before it is read is not zeroed first.
template <typename T> struct TKVUninitAllocator : std::allocator<T>
{
    TKVUninitAllocator() = default;
    template <typename U> TKVUninitAllocator(const TKVUninitAllocator<U> &) {}
    template <typename U> struct rebind
    {
        using other = TKVUninitAllocator<U>;
    };
    template <typename U> void construct(U *At) noexcept(std::is_nothrow_default_constructible_v<U>)
    {
        ::new (static_cast<void *>(At)) U;
    }
    template <typename U, typename... A> void construct(U *At, A &&...Args)
    {
        ::new (static_cast<void *>(At)) U(std::forward<A>(Args)...);
    }
};
// The bytes sort keys are built into.
using TKVKeyBytes = std::vector<std::uint8_t, TKVUninitAllocator<std::uint8_t>>;

class TKVNameCollator
{
public:
    // The default locale's collation; the C locale gets the language-neutral order.
    explicit TKVNameCollator(bool Numeric, const QLocale &Locale = QLocale());
    ~TKVNameCollator();
    TKVNameCollator(const TKVNameCollator &) = delete;
    TKVNameCollator &operator=(const TKVNameCollator &) = delete;

    // Appends Name's key at Out[Used..], growing Out as needed; returns the key's length.
    quint32 AppendKey(QStringView Name, TKVKeyBytes &Out, size_t Used) const;
    // The same order for names of printable ASCII only, from a table of this collation's own
    // order of those characters: far quicker than ICU's keys. Only where the collation tailors
    // none of ASCII; false for a name (or a collation) it does not cover, and what it wrote of
    // that name counts for nothing. Its keys compare only with keys it made.
    bool AppendAsciiKey(QStringView Name, TKVKeyBytes &Out, size_t Used, quint32 &Length) const;
    // -1, 0 or 1: the same answer as comparing the two keys.
    int Compare(QStringView A, QStringView B) const;

private:
    UCollator *FCollator = nullptr;
    bool FNumeric = false;
    // Rank of each of ' ' .. '~' in the collation's order (equal for letters that differ in
    // case only); empty where ASCII keys are not made.
    std::vector<std::uint8_t> FAsciiRanks;
    // The same ranks by code unit below 128, 0 for what is not keyed one byte a character
    // (controls, DEL, and digits where digit runs are keyed by value).
    std::array<std::uint8_t, 128> FPlainRanks{};
};

} // namespace Kvfilelistview
