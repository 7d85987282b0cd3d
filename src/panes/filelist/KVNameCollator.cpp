#include "panes/filelist/KVNameCollator.h"

#include <unicode/ucol.h>

#include <algorithm>
#if defined(__x86_64__)
#include <immintrin.h>
#endif
#include <cstring>

namespace Kvfilelistview {

namespace {

// Qt's collator hides its keys' bytes; ICU's own keys let a sort compare plain byte runs with a
// shared buffer and short prefixes, which a 100,000-name folder needs to stay quick.
UCollator *OpenCollator(bool Numeric, const QLocale &Locale)
{
    const QLocale collation = Locale.collation();
    const QByteArray name =
        collation.language() == QLocale::C ? QByteArrayLiteral("root") : collation.bcp47Name().toLatin1();
    UErrorCode error = U_ZERO_ERROR;
    UCollator *c = ucol_open(name.constData(), &error);
    if (U_FAILURE(error)) {
        error = U_ZERO_ERROR;
        c = ucol_open("root", &error);
    }
    if (!c) return nullptr;
    // Secondary strength: accents count, letter case does not.
    ucol_setStrength(c, UCOL_SECONDARY);
    ucol_setAttribute(c, UCOL_NUMERIC_COLLATION, Numeric ? UCOL_ON : UCOL_OFF, &error);
    return c;
}

const UChar *Chars(QStringView Text)
{
    return reinterpret_cast<const UChar *>(Text.utf16());
}

} // namespace

#if defined(__x86_64__)
namespace {
// Ranks of plain units sixteen at a time: each unit's rank from a 16-entry row of Plain per high
// nibble. Units of 0x80 or more pack to bytes that no row takes, so they rank 0 as digits and
// controls do. Writes 16 bytes at Out for every 16 units it reads (the caller leaves room) and
// returns how many units from P were ranked plainly, up to the first that is not.
__attribute__((target("ssse3"))) qsizetype RankSixteens(const std::uint8_t *Plain, const char16_t *P,
                                                        const char16_t *End, std::uint8_t *Out)
{
    __m128i rows[6];
    for (int h = 0; h < 6; ++h)
        rows[h] = _mm_loadu_si128(reinterpret_cast<const __m128i *>(Plain + 16 * (h + 2)));
    const __m128i nibble = _mm_set1_epi8(0x0F);
    const char16_t *at = P;
    while (End - at >= 16) {
        const __m128i units = _mm_packus_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i *>(at)),
                                               _mm_loadu_si128(reinterpret_cast<const __m128i *>(at + 8)));
        const __m128i low = _mm_and_si128(units, nibble);
        const __m128i high = _mm_and_si128(_mm_srli_epi16(units, 4), nibble);
        __m128i ranks = _mm_setzero_si128();
        for (int h = 0; h < 6; ++h)
            ranks = _mm_or_si128(ranks, _mm_and_si128(_mm_shuffle_epi8(rows[h], low),
                                                      _mm_cmpeq_epi8(high, _mm_set1_epi8(char(h + 2)))));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(Out), ranks);
        const int stop = _mm_movemask_epi8(_mm_cmpeq_epi8(ranks, _mm_setzero_si128()));
        if (stop != 0) return (at - P) + qCountTrailingZeroBits(quint32(stop));
        at += 16;
        Out += 16;
    }
    return at - P;
}

bool HasSsse3()
{
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("ssse3") != 0;
    }();
    return has;
}
} // namespace
#endif

namespace {
constexpr char16_t FirstAscii = 0x20;
constexpr char16_t LastAscii = 0x7E;
// Longer digit runs are split by ICU itself; such names are left to it.
constexpr qsizetype MaxDigitRun = 200;
} // namespace

TKVNameCollator::TKVNameCollator(bool Numeric, const QLocale &Locale)
    : FCollator(OpenCollator(Numeric, Locale)), FNumeric(Numeric)
{
    if (!FCollator) return;
    // The root order ranks ASCII characters one by one (no contractions, expansions or
    // ignorables among them); a tailored collation may not, and gets ICU's keys throughout.
    int32_t rulesLength = 0;
    ucol_getRules(FCollator, &rulesLength);
    if (rulesLength != 0) return;
    std::vector<UChar> chars;
    for (char16_t c = FirstAscii; c <= LastAscii; ++c)
        chars.push_back(c);
    const auto order = [this](UChar A, UChar B) { return ucol_strcoll(FCollator, &A, 1, &B, 1); };
    std::stable_sort(chars.begin(), chars.end(), [&](UChar A, UChar B) { return order(A, B) == UCOL_LESS; });
    FAsciiRanks.assign(LastAscii - FirstAscii + 1, 0);
    std::uint8_t rank = 1;
    for (size_t i = 0; i < chars.size(); ++i) {
        if (i > 0 && order(chars[i - 1], chars[i]) != UCOL_EQUAL) ++rank;
        FAsciiRanks[size_t(chars[i] - FirstAscii)] = rank;
    }
    // Digit runs are keyed as one numeric element, which needs the digits ranked side by side.
    if (Numeric) {
        for (char16_t d = '1'; d <= '9'; ++d) {
            if (FAsciiRanks[size_t(d - FirstAscii)] != FAsciiRanks[size_t(d - 1 - FirstAscii)] + 1) {
                FAsciiRanks.clear();
                return;
            }
        }
    }
    for (char16_t c = FirstAscii; c <= LastAscii; ++c)
        if (!(Numeric && c >= '0' && c <= '9')) FPlainRanks[c] = FAsciiRanks[size_t(c - FirstAscii)];
}

bool TKVNameCollator::AppendAsciiKey(QStringView Name, TKVKeyBytes &Out, size_t Used, quint32 &Length) const
{
    if (FAsciiRanks.empty()) return false;
    // A digit run takes at most two bytes more than its digits: three per character at most.
    const size_t need = Used + size_t(Name.size()) * 3;
    if (Out.size() < need) Out.resize(std::max(Out.size() * 2, need));
    std::uint8_t *out = Out.data() + Used;
    // Held here: the byte stores below may alias the members as far as the compiler knows, which
    // would reload them for every character.
    const std::uint8_t *ranks = FAsciiRanks.data();
    const std::uint8_t *plain = FPlainRanks.data();
    const bool numeric = FNumeric;
    const char16_t *p = Name.utf16();
    const char16_t *end = p + Name.size();
#if defined(__x86_64__)
    const bool sixteens = HasSsse3();
#endif
    while (p < end) {
#if defined(__x86_64__)
        // Room: every unit read so far wrote three bytes at most, and sixteen more follow.
        if (sixteens && end - p >= 16) {
            const qsizetype ranked = RankSixteens(plain, p, end, out);
            p += ranked;
            out += ranked;
        }
#endif
        // Most of a name is letters and spaces: four at a time, tested together.
        while (end - p >= 4) {
            const char16_t c0 = p[0], c1 = p[1], c2 = p[2], c3 = p[3];
            if ((c0 | c1 | c2 | c3) >= 0x80) break;
            const std::uint8_t r0 = plain[c0], r1 = plain[c1], r2 = plain[c2], r3 = plain[c3];
            if ((r0 == 0) | (r1 == 0) | (r2 == 0) | (r3 == 0)) break;
            out[0] = r0;
            out[1] = r1;
            out[2] = r2;
            out[3] = r3;
            out += 4;
            p += 4;
        }
        if (p == end) break;
        const char16_t c = *p;
        if (c < FirstAscii || c > LastAscii) return false;
        if (numeric && c >= '0' && c <= '9') {
            // By value: the digits' rank, the count of significant digits, the digits two to a
            // byte (an odd one first alone). Only runs of one length meet digit for digit, so
            // pairs order them as single digits would, in half the bytes for a sort to pass over.
            const char16_t *run = p;
            while (p < end && *p >= '0' && *p <= '9')
                ++p;
            const char16_t *first = run;
            while (first < p && *first == '0')
                ++first;
            if (p - run > MaxDigitRun) return false;
            *out++ = ranks['0' - FirstAscii];
            *out++ = std::uint8_t(p - first);
            const char16_t *d = first;
            if ((p - first) % 2 != 0) *out++ = std::uint8_t(*d++ - '0');
            for (; d < p; d += 2)
                *out++ = std::uint8_t((d[0] - '0') * 10 + (d[1] - '0'));
            continue;
        }
        *out++ = ranks[size_t(c - FirstAscii)];
        ++p;
    }
    Length = quint32(out - (Out.data() + Used));
    return true;
}

TKVNameCollator::~TKVNameCollator()
{
    if (FCollator) ucol_close(FCollator);
}

quint32 TKVNameCollator::AppendKey(QStringView Name, TKVKeyBytes &Out, size_t Used) const
{
    if (!FCollator) {
        // No collator at all: the code units, high byte first.
        const size_t need = Used + size_t(Name.size()) * 2;
        if (Out.size() < need) Out.resize(std::max(Out.size() * 2, need));
        for (qsizetype i = 0; i < Name.size(); ++i) {
            Out[Used + size_t(i) * 2] = std::uint8_t(Name[i].unicode() >> 8);
            Out[Used + size_t(i) * 2 + 1] = std::uint8_t(Name[i].unicode());
        }
        return quint32(Name.size() * 2);
    }
    const int32_t length = int32_t(Name.size());
    for (;;) {
        const size_t room = Out.size() - Used;
        const int32_t n = ucol_getSortKey(FCollator, Chars(Name), length, Out.data() + Used, int32_t(room));
        if (n <= 0) return 0;
        if (size_t(n) <= room) return quint32(n - 1); // without the closing zero
        Out.resize(std::max(Out.size() * 2, Used + size_t(n)));
    }
}

int TKVNameCollator::Compare(QStringView A, QStringView B) const
{
    if (!FCollator) {
        const int r = A.compare(B);
        return r < 0 ? -1 : (r > 0 ? 1 : 0);
    }
    switch (ucol_strcoll(FCollator, Chars(A), int32_t(A.size()), Chars(B), int32_t(B.size()))) {
    case UCOL_LESS:
        return -1;
    case UCOL_GREATER:
        return 1;
    default:
        return 0;
    }
}

} // namespace Kvfilelistview
