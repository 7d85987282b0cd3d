/*
 * Loads a skin's settings file into a list of key=value lines and answers lookups from that list.
 * LoadFromFile decodes the bytes by byte-order mark or UTF-8 validity, keeps the lines and the
 * file's folder, and reports a first line that is not the signature through OnInvalidSkin. It then
 * refills every cached colour field and the frame width from the new lines. GetString, GetColor
 * and GetInteger all use the first line whose key matches without regard to case, and each falls
 * back to the caller's default when the key is absent.
 */
#include "core/KVFileSkin.h"

#include "core/KVLangManager.h"

#include "shell/KVFileTypes.h"
#include "shell/KVTextUtils.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

namespace Korvabine {
// Stays null until something assigns a skin.
TKVFileSkin *KZSkin = nullptr;
}

namespace {
// Expected as the file's first line, compared without regard to case.
const char KSignature[] = "DAZUDEDERADIV1.0";

// Gives the value of one hexadecimal digit in either case and -1 for any other character, so
// callers can reject or zero a bad digit.
int hexDigit(QChar C)
{
    const char16_t c = C.unicode();
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
}

// The platform's text reading: a byte-order mark decides; without one UTF-8 when the bytes are
// valid UTF-8, else the Western single-byte code page.
QString decode(const QByteArray &Bytes)
{
    if (Bytes.startsWith("\xEF\xBB\xBF")) return QString::fromUtf8(Bytes.mid(3));
    if (Bytes.startsWith("\xFF\xFE")) {
        QStringDecoder d(QStringDecoder::Utf16LE);
        return d(Bytes.mid(2));
    }
    if (Bytes.startsWith("\xFE\xFF")) {
        QStringDecoder d(QStringDecoder::Utf16BE);
        return d(Bytes.mid(2));
    }
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString s = utf8(Bytes);
    if (!utf8.hasError()) return s;
    QStringDecoder latin(QStringDecoder::Latin1);
    return latin(Bytes);
}

// Takes leading spaces, an optional sign, an optional "0x" or "$" prefix and then digits, with
// nothing allowed after them. For example, "-2147483648" gives the lowest int and "2147483648"
// fails. "0xFFFFFFFF" passes the 32-bit hex limit and wraps to -1 through the unsigned cast, and
// "-$10" gives -16.
bool parseInteger(QStringView S, int *Value)
{
    while (!S.isEmpty() && S.front() == u' ')
        S = S.mid(1);
    bool neg = false;
    if (!S.isEmpty() && (S.front() == u'-' || S.front() == u'+')) {
        neg = S.front() == u'-';
        S = S.mid(1);
    }
    int base = 10;
    if (S.startsWith(u"0x", Qt::CaseInsensitive)) {
        base = 16;
        S = S.mid(2);
    } else if (S.startsWith(u'$')) {
        base = 16;
        S = S.mid(1);
    }
    if (S.isEmpty()) return false;
    // Hexadecimal may use all 32 bits (colours); decimal must fit a signed integer.
    const qint64 limit = base == 16 ? 0xFFFFFFFFLL : 0x80000000LL;
    qint64 v = 0;
    for (QChar c : S) {
        const int d = base == 16 ? hexDigit(c) : (c >= u'0' && c <= u'9' ? c.unicode() - u'0' : -1);
        if (d < 0) return false;
        v = v * base + d;
        // Checked after every digit, so a long string fails before v can overflow.
        if (v > limit) return false;
    }
    // The decimal limit admits 2147483648 only so that its negative fits; here the positive case
    // is refused.
    if (base == 10 && !neg && v > 0x7FFFFFFFLL) return false;
    *Value = int(quint32(neg ? -v : v));
    return true;
}
} // namespace

quint32 RGBStrToColor(const QString &Text, quint32 Default)
{
    // For example, "FF8000" puts 0xFF in the low byte and 0x80 in the middle byte, giving
    // 0x0080FF. "GG8000" gives 0x008000.
    if (Text.size() != 6) return Default;
    quint32 out = 0;
    for (int k = 0; k < 3; ++k) {
        const int hi = hexDigit(Text.at(2 * k)), lo = hexDigit(Text.at(2 * k + 1));
        const quint32 part = hi < 0 || lo < 0 ? 0 : quint32(hi * 16 + lo);
        out |= part << (8 * k);
    }
    return out;
}

TKVFileSkin::TKVFileSkin() = default;

qsizetype TKVFileSkin::indexOfName(const QString &Key) const
{
    for (qsizetype i = 0; i < FValues.size(); ++i) {
        // Lines without "=" are skipped; when keys repeat, the first line wins.
        const qsizetype eq = FValues.at(i).indexOf(u'=');
        if (eq >= 0 && QStringView(FValues.at(i)).left(eq).compare(Key, Qt::CaseInsensitive) == 0) return i;
    }
    return -1;
}

QString TKVFileSkin::GetString(const QString &Key, const QString &Default) const
{
    const qsizetype i = indexOfName(Key);
    if (i < 0) return Default;
    const QString &line = FValues.at(i);
    // Everything after the first "=" is the value, untrimmed, so a value may itself contain "=".
    return line.mid(line.indexOf(u'=') + 1);
}

quint32 TKVFileSkin::GetColor(const QString &Key, quint32 Default) const
{
    const qsizetype i = indexOfName(Key);
    // A key that is present but not six characters long also gives Default.
    return i < 0 ? Default : RGBStrToColor(GetString(Key, QString()), Default);
}

int TKVFileSkin::GetInteger(const QString &Key, int Default) const
{
    int v = 0;
    return indexOfName(Key) >= 0 && parseInteger(GetString(Key, QString()), &v) ? v : Default;
}

void TKVFileSkin::LoadFromFile(const QString &Path)
{
    QByteArray bytes;
    // A missing or unreadable file returns before anything changes, so the previous lines, path
    // and fields stay in force.
    if (!KVReadRegularFile(Path, bytes)) return;
    FValues = Korvabine::KVSplitLines(decode(bytes));
    SkinPath = QFileInfo(Path).absolutePath();
    // An empty file raises no message, and a file with any other first line still loads.
    if (!FValues.isEmpty() && FValues.first().compare(QLatin1String(KSignature), Qt::CaseInsensitive) != 0 &&
        OnInvalidSkin)
        OnInvalidSkin(Korvabine::KVLoadStr(QStringLiteral("INVALID_SKIN"),
                                           QStringLiteral("Skin is invalid for this version.")));

    struct TField
    {
        const char *Key;
        quint32 TKVFileSkin::*Field;
        quint32 Default;
    };
    // Member pointers let one loop refill every colour field. On each load, a field whose key the
    // new file lacks goes back to its default rather than keeping the previous skin's value.
    static const TField fields[] = {
        {"lfoldersubtext1", &TKVFileSkin::lfoldersubtext1, 0x000000},
        {"ldisksubtext1", &TKVFileSkin::ldisksubtext1, 0x000000},
        {"lfilesubtext1", &TKVFileSkin::lfilesubtext1, 0x000000},
        {"mmainback", &TKVFileSkin::mmainback, 0x000000},
        {"mmaintext", &TKVFileSkin::mmaintext, 0x000000},
        {"mmainoverback", &TKVFileSkin::mmainoverback, 0x5A5A5A},
        {"mmainover", &TKVFileSkin::mmainover, 0x000000},
        {"mback", &TKVFileSkin::mback, 0x000000},
        {"mtext", &TKVFileSkin::mtext, 0x000000},
        {"mdivider", &TKVFileSkin::mdivider, 0x000000},
        {"mborder", &TKVFileSkin::mborder, 0x000000},
        {"mdisabled", &TKVFileSkin::mdisabled, 0x000000},
        {"mhighlight", &TKVFileSkin::mhighlight, 0x000000},
        {"mover", &TKVFileSkin::mover, 0x000000},
        {"mrback", &TKVFileSkin::mrback, 0x000000},
        {"mrtext", &TKVFileSkin::mrtext, 0x000000},
        {"mrover", &TKVFileSkin::mrover, 0x000000},
        {"lframelocal", &TKVFileSkin::lframelocal, 0x000000},
        {"lframearc", &TKVFileSkin::lframearc, 0x000000},
        {"lframeftp", &TKVFileSkin::lframeftp, 0x000000},
        {"lframenet", &TKVFileSkin::lframenet, 0x000000},
        {"lframeinactive", &TKVFileSkin::lframeinactive, 0x000000},
        {"lframetree", &TKVFileSkin::lframetree, 0x3C3C3C},
        {"ldrivesback", &TKVFileSkin::ldrivesback, 0x202020},
        {"ldrivestext", &TKVFileSkin::ldrivestext, 0xCCCCCC},
        {"ldriveshot", &TKVFileSkin::ldriveshot, 0xFFFFFF},
        {"ldrivesframe", &TKVFileSkin::ldrivesframe, 0x1A1A1A},
        {"lfolderdivider", &TKVFileSkin::lfolderdivider, 0x3C3C3C},
    };
    // Every default is a grey, so its byte order does not matter.
    for (const TField &fd : fields)
        this->*fd.Field = GetColor(QLatin1String(fd.Key), fd.Default);
    // A missing key or a value that does not parse gives 3.
    lframewidth = GetInteger(QStringLiteral("lframewidth"), 3);
}
