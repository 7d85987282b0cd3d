#include "operations/KVProgressCounter.h"

#include <QLocale>

#include <algorithm>
#include <iterator>
#include <limits>

namespace Korvabine {

void TKVProgressCounter::Reset()
{
    *this = TKVProgressCounter();
}

QString TKVProgressCounter::StartFile()
{
    // Once per file: written straight into the text, without a format string to parse.
    char16_t digits[16];
    char16_t *end = digits + std::size(digits);
    char16_t *at = end;
    for (unsigned left = unsigned(qMax(0, FTotalCount - FDoneCount));; left /= 10) {
        *--at = char16_t(u'0' + left % 10);
        if (left < 10) break;
    }
    ++FDoneCount;
    QString text(end - at + 2, Qt::Uninitialized);
    char16_t *out = reinterpret_cast<char16_t *>(text.data());
    *out++ = u'(';
    out = std::copy(at, end, out);
    *out = u')';
    return text;
}

int TKVProgressCounter::Percent() const
{
    if (FTotalBytes == 0) return -1;
    // Bytes done can pass the total when files grew after they were counted.
    const quint64 done = qMin(FDoneBytes, FTotalBytes);
    // Asked twice per file of a delete: whole numbers where they cannot overflow.
    if (done <= std::numeric_limits<quint64>::max() / 100) return int(done * 100 / FTotalBytes);
    return int((done * 100.0L) / FTotalBytes);
}

bool TKVProgressCounter::SetDone(quint64 Value)
{
    // The bar never goes back, whatever order the counts arrive in.
    if (Value <= FDoneBytes) return false;
    const int before = Percent();
    FDoneBytes = Value;
    return Percent() != before;
}

bool TKVProgressCounter::FileProgress(quint64 Size, quint64 Transferred)
{
    if (Transferred == 0) return false;
    if (Transferred < Size) return SetDone(FBaseBytes + Transferred);
    FBaseBytes += Size;
    return SetDone(FBaseBytes);
}

bool TKVProgressCounter::AddDone(quint64 Bytes)
{
    FBaseBytes += Bytes;
    return SetDone(qMax(FBaseBytes, FDoneBytes + Bytes));
}

bool TKVProgressCounter::RaiseTo(quint64 Bytes, int Count)
{
    bool changed = false;
    if (Count > FDoneCount) {
        FDoneCount = Count;
        changed = true;
    }
    if (Bytes > FBaseBytes) FBaseBytes = Bytes;
    if (Bytes > FDoneBytes) {
        SetDone(Bytes);
        changed = true;
    }
    return changed;
}

QString KVShortSizeText(quint64 Bytes)
{
    return QLocale().formattedDataSize(
        qint64(qMin<quint64>(Bytes, quint64(std::numeric_limits<qint64>::max()))), 1,
        QLocale::DataSizeTraditionalFormat);
}

} // namespace Korvabine
