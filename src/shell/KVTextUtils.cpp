/*
 * Text helpers with no shared state. readDecimal is the one digit reader behind both integer and
 * size parsing, and KVSplitLines feeds KVWrapText. KVBreakLine finds each piece's end at grapheme
 * boundaries through the caller's Measure, then moves that end back to a blank or a slash.
 */
#include "shell/KVTextUtils.h"

#include <QTextBoundaryFinder>

#include <algorithm>
#include <limits>

namespace Korvabine {
namespace {
// Leading decimal digits with an optional sign, as the platform's string-to-integer reads them.
bool readDecimal(QStringView Text, qint64 Limit, qint64 *Value)
{
    // The sign only flips the result, and the magnitude is capped at Limit. It fails when there
    // are no digits or the value passes Limit, so the caller's Default or 0 applies.
    qsizetype i = 0;
    bool neg = false;
    if (i < Text.size() && (Text[i] == u'-' || Text[i] == u'+')) neg = Text[i++] == u'-';
    qint64 v = 0;
    const qsizetype first = i;
    for (; i < Text.size() && IsNum(Text[i]); ++i) {
        const int digit = Text[i].unicode() - u'0';
        // Checked before the step so that a long digit run never overflows.
        if (v > (Limit - digit) / 10) return false;
        v = v * 10 + digit;
    }
    if (i == first) return false;
    *Value = neg ? -v : v;
    return true;
}
} // namespace

int WStrToIntDef(const QString &Text, int Default)
{
    QStringView t(Text);
    while (!t.isEmpty() && (t.front() == u' ' || t.front() == u'\t'))
        t = t.mid(1);
    qint64 v = 0;
    // The cast keeps the low 32 bits: "4294967295" gives -1, "-5" gives -5, and "4294967296" gives
    // Default.
    if (!readDecimal(t, 0xFFFFFFFFLL, &v)) return Default;
    return int(quint32(v));
}

bool IsNum(QChar C)
{
    return C >= u'0' && C <= u'9';
}

qint64 StrToSize(const QString &Text)
{
    const QString up = Text.toUpper();
    qint64 mul = 1;
    // The unit is searched for anywhere in the text, GB first, then MB, then KB. The number is
    // only the part before the first blank or letter: "1440 KB" is cut at 4, giving 1440 * 1024 =
    // 1474560.
    if (up.contains(QLatin1String("GB")))
        mul = qint64(1) << 30;
    else if (up.contains(QLatin1String("MB")))
        mul = qint64(1) << 20;
    else if (up.contains(QLatin1String("KB")))
        mul = 1024;
    qsizetype cut = 0;
    while (cut < up.size() && up.at(cut) != u' ' && !up.at(cut).isLetter())
        ++cut;
    qint64 v = 0;
    if (!readDecimal(QStringView(up).left(cut), std::numeric_limits<qint64>::max(), &v)) return 0;
    qint64 r = 0;
    // A product beyond the qint64 range gives 0, the same as unreadable text.
    if (__builtin_mul_overflow(v, mul, &r)) return 0;
    return r;
}

QString &KVTrimRight(QString &Buffer)
{
    qsizetype n = Buffer.size();
    while (n > 0 && Buffer.at(n - 1) == u' ')
        --n;
    Buffer.truncate(n);
    return Buffer;
}

QString &WTrim(QString &Buffer)
{
    if (Buffer.isEmpty()) return Buffer;
    KVTrimRight(Buffer);
    qsizetype first = 0;
    while (first < Buffer.size() && Buffer.at(first) == u' ')
        ++first;
    Buffer.remove(0, first);
    return Buffer;
}

void SplitCommand(const QString &Line, QString *Program, QString *Parameters)
{
    const QString line = Line.trimmed();
    QString program;
    qsizetype end = 0;
    // A quoted program keeps every character up to its closing quote, blanks included, and ""
    // stands for one quote. So "a ""b"" c" -x gives the program a "b" c and the parameters -x.
    if (line.startsWith(u'"')) {
        // An unclosed quote runs to the end of the line.
        for (end = 1; end < line.size(); ++end) {
            if (line.at(end) != u'"') {
                program += line.at(end);
            } else if (end + 1 < line.size() && line.at(end + 1) == u'"') {
                program += u'"';
                ++end;
            } else {
                ++end;
                break;
            }
        }
    } else {
        // An unquoted program ends at any white space, a tab included.
        while (end < line.size() && !line.at(end).isSpace())
            ++end;
        program = line.left(end);
    }
    if (Program) *Program = program;
    if (Parameters) *Parameters = line.mid(end).trimmed();
}

QString JoinCommand(const QString &Program, const QString &Parameters)
{
    // The program is always quoted, even without blanks, so SplitCommand takes its quote branch:
    // a"b becomes "a""b".
    QString line = u'"' + QString(Program).replace(u'"', QStringLiteral("\"\"")) + u'"';
    if (!Parameters.isEmpty()) line += u' ' + Parameters;
    return line;
}

QString ReplaceStrW(const QString &Text, const QString &Find, const QString &Replacement)
{
    // An empty find text would match at every position without advancing.
    if (Text.isEmpty() || Find.isEmpty()) return Text;
    QString out;
    out.reserve(Text.size());
    qsizetype last = 0, i = 0;
    const qsizetype n = Text.size(), f = Find.size();
    // The scan runs while Find still fits in the rest of the text. A match is skipped whole, so
    // matches never overlap: "aaa" with "aa" replaced by "x" gives "xa".
    while (n - i >= f) {
        if (QStringView(Text).mid(i, f).compare(Find, Qt::CaseInsensitive) == 0) {
            out += QStringView(Text).mid(last, i - last);
            out += Replacement;
            i += f;
            last = i;
        } else {
            ++i;
        }
    }
    out += QStringView(Text).mid(last);
    return out;
}

QStringList KVSplitLines(const QString &Text)
{
    QStringList lines;
    const qsizetype n = Text.size();
    qsizetype start = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = Text.at(i);
        if (c == u'\r' || c == u'\n') {
            lines.append(Text.mid(start, i - start));
            // CR LF counts as one break, while two breaks in a row make an empty line:
            // "a\r\nb\n\nc" gives a, b, an empty line and c. An empty text gives no lines.
            if (c == u'\r' && i + 1 < n && Text.at(i + 1) == u'\n') ++i;
            start = i + 1;
        }
    }
    if (start < n) lines.append(Text.mid(start));
    return lines;
}

namespace {
// The last blank in (Start, Last] with something other than blanks before it from Start; -1 for none.
qsizetype lastBlankBreak(const QString &Line, qsizetype Start, qsizetype Last)
{
    // The piece's leading blanks are skipped so it never breaks at one of them, which would leave
    // it empty. Last may be the first character that did not fit, because a blank there is dropped
    // and need not fit.
    qsizetype firstShown = Start;
    while (firstShown < Line.size() && Line.at(firstShown) == u' ')
        ++firstShown;
    for (qsizetype k = std::min(Last, Line.size() - 1); k > firstShown; --k)
        if (Line.at(k) == u' ') return k;
    return -1;
}
} // namespace

QList<TKVLinePiece> KVBreakLine(const QString &Line, int Width,
                                const std::function<int(qsizetype Start, qsizetype End)> &Measure)
{
    // Ends of the characters as the user sees them, so an accent never parts from its letter.
    QList<qsizetype> ends;
    // ends holds each grapheme's end offset; the last one is Line.size(), which stops the loops
    // below.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, Line);
    while (finder.toNextBoundary() > 0)
        ends.append(finder.position());
    QList<TKVLinePiece> pieces;
    qsizetype start = 0;
    qsizetype first = 0; // the first of ends after start
    while (start < Line.size()) {
        while (ends.at(first) <= start)
            ++first;
        const auto fits = [&](qsizetype Index) { return Measure(start, ends.at(Index)) <= Width; };
        // Doubling steps first: a piece is short beside a long line, so this measures little.
        qsizetype good = -1, bad = ends.size();
        // The probes are first, first+1, first+3, first+7 and so on, so a short piece costs few
        // measures. If the last end still fits, the rest of the line becomes the final piece.
        for (qsizetype step = 1;; step *= 2) {
            const qsizetype probe = std::min(first + step - 1, ends.size() - 1);
            if (!fits(probe)) {
                bad = probe;
                break;
            }
            good = probe;
            if (probe == ends.size() - 1) break;
        }
        if (good == ends.size() - 1) break;
        for (qsizetype lo = good + 1, hi = bad; lo < hi;) {
            const qsizetype mid = lo + (hi - lo) / 2;
            if (fits(mid)) {
                good = mid;
                lo = mid + 1;
            } else {
                hi = mid;
            }
        }
        // When not even the first grapheme fits, good is -1 and the piece still takes that one
        // grapheme, so start always advances.
        const qsizetype fit = ends.at(std::max(good, first));
        qsizetype end = fit, next = fit;
        if (const qsizetype blank = lastBlankBreak(Line, start, fit); blank >= 0) {
            end = blank;
            next = blank + 1;
        } else if (const qsizetype slash = Line.lastIndexOf(u'/', fit - 1); slash > start) {
            end = next = slash + 1;
        }
        pieces.append({start, end});
        start = next;
    }
    // This adds the final piece, or [0, 0) for an empty line, so every line yields at least one
    // piece.
    if (start < Line.size() || pieces.isEmpty()) pieces.append({start, Line.size()});
    return pieces;
}

QString KVWrapText(const QString &Text, int Width, const std::function<int(const QString &)> &Extent)
{
    const QStringList lines = KVSplitLines(Text);
    // When every line fits, Text comes back as given, its CR LF breaks and final break kept.
    // Otherwise the lines are joined with "\n" and a final break is lost.
    if (std::all_of(lines.begin(), lines.end(), [&](const QString &L) { return Extent(L) <= Width; }))
        return Text;
    QStringList out;
    for (const QString &line : lines)
        for (const TKVLinePiece &piece : KVBreakLine(line, Width, [&](qsizetype Start, qsizetype End) {
                 return Extent(line.mid(Start, End - Start));
             }))
            out.append(line.mid(piece.Start, piece.End - piece.Start));
    return out.join(u'\n');
}

void Explode(const QString &Text, QChar Separator, QStringList &List)
{
    List = Text.split(Separator, Qt::KeepEmptyParts);
}

qsizetype FTPPathFindFileNamePos(const QString &Path)
{
    // The scan starts one before the last character, so a trailing separator is skipped: "a/b/"
    // gives 2 and the name "b/". With no separator, the whole text is the name.
    for (qsizetype i = Path.size() - 2; i >= 0; --i)
        if (Path.at(i) == u'/' || Path.at(i) == u'\\') return i + 1;
    return 0;
}

QString FTPPathFindFileName(const QString &Path)
{
    return Path.mid(FTPPathFindFileNamePos(Path));
}

bool KVIsAbsolutePath(const QString &Path)
{
    return Path.startsWith(u'/');
}

QString KVJoinPath(const QString &Folder, const QString &Name)
{
    if (Folder.endsWith(u'/')) return Folder + Name;
    return Folder + u'/' + Name;
}

QString KVAbsolutePath(const QString &Folder, const QString &Path)
{
    return KVIsAbsolutePath(Path) ? Path : KVJoinPath(Folder, Path);
}

QString KVQtPath(const QString &Path)
{
    // ":x" becomes "./:x", which QFile reads as a file in the current folder; an absolute path
    // begins with "/" and is left as it is.
    return Path.startsWith(u':') ? QStringLiteral("./") + Path : Path;
}

} // namespace Korvabine
