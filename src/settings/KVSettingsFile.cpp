/*
 * Sends every side-file read through KVReadSideFile and every write through KVWriteSideFile, both
 * bounded by the same size limit, so a written file can be read back. The line loaders and savers
 * turn those bytes into a QStringList and back, as UTF-16 LE with a byte-order mark or as 7-bit
 * ASCII. The name/value helpers split a line at its first separator.
 */
#include "settings/KVSettingsFile.h"

#include "shell/KVFileTypes.h"

#include <QFile>
#include <QSaveFile>
#include <QtEndian>

namespace Korvabine {

namespace {
QString LimitText(qint64 MaxSize)
{
    // Whole units, rounded down: the default limit reads "64 MB", 1.5 MB reads "1 MB", a limit
    // under 1024 bytes "0 KB".
    return MaxSize >= (qint64(1) << 20) ? QStringLiteral("%1 MB").arg(MaxSize >> 20)
                                        : QStringLiteral("%1 KB").arg(MaxSize >> 10);
}

bool ReadAll(const QString &Path, QByteArray &Bytes, QString *Error)
{
    // Always the default limit; KVLoadUnicodeLines takes no MaxSize of its own.
    return KVReadSideFile(Path, Bytes, Error);
}
} // namespace

bool KVReadSideFile(const QString &Path, QByteArray &Bytes, QString *Error, qint64 MaxSize)
{
    // Regular files only: a settings name that leads to a device or a pipe must not hang start-up.
    quint32 code = 0;
    if (KVReadRegularFile(Path, Bytes, &code, MaxSize)) return true;
    if (Error) {
        // A NotEnoughMemory code is reported as the size limit; every other code goes through
        // KVErrorText.
        const QString why = code == KVError::NotEnoughMemory
                                ? QStringLiteral("The file is larger than %1.").arg(LimitText(MaxSize))
                                : KVErrorText(code);
        *Error = Path + QStringLiteral(": ") + why;
    }
    return false;
}

bool KVWriteSideFile(const QString &Path, const QByteArray &Bytes, QString *Error, qint64 MaxSize,
                     QFileDevice::Permissions Permissions)
{
    // A file the next start would refuse is worse than the one it replaces: that one is kept.
    if (Bytes.size() > MaxSize) {
        if (Error)
            *Error = Path + QStringLiteral(": not written: it would be larger than %1, and a file that "
                                           "large is not read. The file is left as it was.")
                                .arg(LimitText(MaxSize));
        return false;
    }
    QSaveFile f(Path);
    // QSaveFile writes to a temporary file and replaces the target only on commit. Leaving this
    // branch before commit discards the temporary, so the old file stays. Zero permissions mean
    // none were given.
    if (!f.open(QIODevice::WriteOnly) || (Permissions.toInt() != 0 && !f.setPermissions(Permissions)) ||
        f.write(Bytes) != Bytes.size() || !f.commit()) {
        if (Error) *Error = Path + QStringLiteral(": ") + f.errorString();
        return false;
    }
    return true;
}

bool KVLoadUnicodeLines(const QString &Path, QStringList &Lines, QString *Error)
{
    QByteArray bytes;
    if (!ReadAll(Path, bytes, Error)) return false;
    qsizetype pos = 0;
    if (bytes.size() >= 2 && uchar(bytes[0]) == 0xFF && uchar(bytes[1]) == 0xFE) pos = 2;
    // Decoded unit by unit so that nothing, not even a lone surrogate, is replaced on the way.
    const qsizetype units = (bytes.size() - pos) / 2;
    QString text(units, Qt::Uninitialized);
    const auto *src = reinterpret_cast<const uchar *>(bytes.constData() + pos);
    for (qsizetype i = 0; i < units; ++i)
        text[i] = QChar(qFromLittleEndian<quint16>(src + 2 * i));
    Lines = KVSplitLines(text);
    return true;
}

bool KVLoadAsciiLines(const QString &Path, QStringList &Lines, QString *Error, qint64 MaxSize)
{
    QByteArray bytes;
    if (!KVReadSideFile(Path, bytes, Error, MaxSize)) return false;
    QString text(bytes.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const uchar b = uchar(bytes[i]);
        text[i] = b > 127 ? QLatin1Char('?') : QChar(b);
    }
    Lines = KVSplitLines(text);
    return true;
}

bool KVSaveUnicodeLines(const QString &Path, const QStringList &Lines, QString *Error, qint64 MaxSize)
{
    // One unit for the BOM and two for each CR LF: lines "ab" and "" take 1 + 4 + 2 = 7 units, 14
    // bytes, filled exactly by put.
    qsizetype units = 1;
    for (const QString &l : Lines)
        units += l.size() + 2;
    QByteArray bytes(units * 2, Qt::Uninitialized);
    auto *dst = reinterpret_cast<uchar *>(bytes.data());
    qsizetype at = 0;
    auto put = [&](char16_t u) {
        qToLittleEndian<quint16>(u, dst + at);
        at += 2;
    };
    // Written little-endian as FF FE, the mark the loader skips.
    put(0xFEFF);
    for (const QString &l : Lines) {
        for (QChar c : l)
            put(c.unicode());
        put(u'\r');
        put(u'\n');
    }

    return KVWriteSideFile(Path, bytes, Error, MaxSize);
}

bool KVSaveAsciiLines(const QString &Path, const QStringList &Lines, QString *Error, qint64 MaxSize)
{
    QByteArray bytes;
    for (const QString &l : Lines) {
        for (QChar c : l)
            bytes.append(c.unicode() > 127 ? '?' : char(c.unicode()));
        bytes.append("\r\n", 2);
    }
    return KVWriteSideFile(Path, bytes, Error, MaxSize);
}

bool KVHasLineBreak(const QString &Text)
{
    return Text.contains(QLatin1Char('\r')) || Text.contains(QLatin1Char('\n'));
}

bool KVIsFieldSafe(const QString &Text)
{
    return !KVHasLineBreak(Text) && !Text.contains(QLatin1Char('\t'));
}

QString KVNameOf(const QString &Line, QChar Separator)
{
    const qsizetype p = Line.indexOf(Separator);
    // A line starting with the separator also gives an empty name: "=x" has name "" and value "x".
    return p < 0 ? QString() : Line.left(p);
}

QString KVValueOf(const QString &Line, QChar Separator)
{
    const qsizetype p = Line.indexOf(Separator);
    // "a=b=c" gives "b=c": later separators belong to the value.
    return p < 0 ? QString() : Line.mid(p + 1);
}

int KVIndexOfName(const QStringList &Lines, const QString &Name, Qt::CaseSensitivity Cs, QChar Separator)
{
    for (qsizetype i = 0; i < Lines.size(); ++i) {
        const QString &l = Lines.at(i);
        const qsizetype p = l.indexOf(Separator);
        // Compared in place without copying; lines without the separator are skipped.
        if (p >= 0 && QStringView(l).left(p).compare(Name, Cs) == 0) return int(i);
    }
    return -1;
}

QString KVValueOfName(const QStringList &Lines, const QString &Name, Qt::CaseSensitivity Cs, QChar Separator)
{
    const int i = KVIndexOfName(Lines, Name, Cs, Separator);
    // An absent name and an empty value both give an empty string.
    return i < 0 ? QString() : KVValueOf(Lines.at(i), Separator);
}

} // namespace Korvabine
