#include "panes/filelist/KVNameCollator.h"

#include <unicode/ucol.h>

#include <algorithm>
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

TKVNameCollator::TKVNameCollator(bool Numeric, const QLocale &Locale)
    : FCollator(OpenCollator(Numeric, Locale))
{}

TKVNameCollator::~TKVNameCollator()
{
    if (FCollator) ucol_close(FCollator);
}

quint32 TKVNameCollator::AppendKey(QStringView Name, std::vector<std::uint8_t> &Out, size_t Used) const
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
