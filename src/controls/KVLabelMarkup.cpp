#include "controls/KVLabelMarkup.h"

#include <QFontMetrics>
#include <QPainter>
#include <QTextBoundaryFinder>

namespace {

bool At(const QString &Text, qsizetype Pos, QLatin1StringView What)
{
    return QStringView(Text).mid(Pos, What.size()).compare(What, Qt::CaseInsensitive) == 0;
}

// "&lt;", "&gt;" or "&amp;" at Pos: the character it stands for and its length.
bool Entity(const QString &Text, qsizetype Pos, QChar &Char, int &Len)
{
    if (Text[Pos] != u'&') return false;
    if (At(Text, Pos, QLatin1StringView("&lt;"))) {
        Char = u'<';
        Len = 4;
    } else if (At(Text, Pos, QLatin1StringView("&gt;"))) {
        Char = u'>';
        Len = 4;
    } else if (At(Text, Pos, QLatin1StringView("&amp;"))) {
        Char = u'&';
        Len = 5;
    } else {
        return false;
    }
    return true;
}

} // namespace

std::vector<TKVMarkupRun> KVParseMarkup(const QString &Text, const TKVMarkupStyle &Initial)
{
    std::vector<TKVMarkupRun> runs;
    TKVMarkupStyle style = Initial;
    std::optional<QRgb> saved; // colour in force when the last colour tag was read
    bool colorTagRead = false;
    auto put = [&](QChar C) {
        if (runs.empty() || !(runs.back().Style == style)) runs.push_back({QString(), style});
        runs.back().Text += C;
    };

    const qsizetype n = Text.size();
    qsizetype i = 0;
    while (i < n) {
        if (Text[i] == u'<') {
            struct TTag
            {
                const char *Name;
                bool TKVMarkupStyle::*Flag;
                bool On;
            };
            static const TTag tags[] = {
                {"<b>", &TKVMarkupStyle::Bold, true},      {"</b>", &TKVMarkupStyle::Bold, false},
                {"<i>", &TKVMarkupStyle::Italic, true},    {"</i>", &TKVMarkupStyle::Italic, false},
                {"<u>", &TKVMarkupStyle::Underline, true}, {"</u>", &TKVMarkupStyle::Underline, false},
            };
            bool matched = false;
            for (const TTag &tag : tags) {
                const QLatin1StringView name(tag.Name);
                if (At(Text, i, name)) {
                    style.*tag.Flag = tag.On;
                    i += name.size();
                    matched = true;
                    break;
                }
            }
            if (matched) continue;
            if (At(Text, i, QLatin1StringView("<c"))) {
                if (n - i >= 9 && Text[i + 8] == u'>') {
                    // Every one of the six must be a hex digit (toUInt alone would take "+1" or " 1").
                    bool ok = true;
                    for (qsizetype k = i + 2; k < i + 8 && ok; ++k) {
                        const char16_t d = Text[k].unicode();
                        ok = (d >= u'0' && d <= u'9') || (d >= u'a' && d <= u'f') || (d >= u'A' && d <= u'F');
                    }
                    const uint rgb = ok ? Text.mid(i + 2, 6).toUInt(nullptr, 16) : 0;
                    saved = style.Color;
                    colorTagRead = true;
                    if (ok) style.Color = qRgb((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
                    i += 9;
                } else {
                    ++i; // only the "<" vanishes
                }
                continue;
            }
            if (At(Text, i, QLatin1StringView("</c>"))) {
                if (colorTagRead) style.Color = saved;
                i += 4;
                continue;
            }
        }
        QChar c;
        int len = 1;
        if (Entity(Text, i, c, len)) {
            put(c);
            i += len;
        } else {
            put(Text[i]);
            ++i;
        }
    }
    return runs;
}

QString KVMarkupTextOnly(const QString &Text)
{
    QString out;
    out.reserve(Text.size());
    const qsizetype n = Text.size();
    qsizetype i = 0;
    while (i < n) {
        if (Text[i] == u'<') {
            const qsizetype end = Text.indexOf(u'>', i + 1);
            i = end < 0 ? i + 1 : end + 1;
            continue;
        }
        QChar c;
        int len = 1;
        if (Entity(Text, i, c, len)) {
            out += c;
            i += len;
        } else {
            out += Text[i++];
        }
    }
    return out;
}

QString KVEscapeLabelText(const QString &Text)
{
    QString out;
    out.reserve(Text.size());
    for (QChar c : Text) {
        if (c == u'&')
            out += QLatin1StringView("&amp;");
        else if (c == u'<')
            out += QLatin1StringView("&lt;");
        else if (c == u'>')
            out += QLatin1StringView("&gt;");
        else
            out += c;
    }
    return out;
}

QStringList KVGraphemes(const QString &Text)
{
    QStringList out;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, Text);
    qsizetype start = 0;
    while (finder.toNextBoundary() > 0) {
        const qsizetype end = finder.position();
        out << Text.mid(start, end - start);
        start = end;
    }
    return out;
}

QFont KVMarkupFont(const QFont &Base, const TKVMarkupStyle &Style)
{
    QFont f = Base;
    f.setBold(Style.Bold);
    f.setItalic(Style.Italic);
    f.setUnderline(Style.Underline);
    return f;
}

namespace {
TKVMarkupStyle FontStyle(const QFont &Font)
{
    TKVMarkupStyle s;
    s.Bold = Font.bold();
    s.Italic = Font.italic();
    s.Underline = Font.underline();
    return s;
}
} // namespace

QSize KVMarkupExtent(const QFont &Font, const QString &Text)
{
    int w = 0, h = 0;
    for (const TKVMarkupRun &run : KVParseMarkup(Text, FontStyle(Font))) {
        TKVMarkupStyle s = run.Style;
        s.Underline = Font.underline(); // underline tags do not change the size
        const QFontMetrics fm(KVMarkupFont(Font, s));
        for (const QString &g : KVGraphemes(run.Text)) {
            w += fm.horizontalAdvance(g);
            h = std::max(h, fm.height());
        }
    }
    return {w, h};
}

int KVDrawMarkup(QPainter &Painter, int X, int Y, const QFont &Font, const QColor &FontColor,
                 const QString &Text, const TKVMarkupShadow &Shadow)
{
    Painter.save();
    const std::vector<TKVMarkupRun> runs = KVParseMarkup(Text, FontStyle(Font));
    const int left = X;
    // The whole shadow first, then the text: a shadow falling left must not cover earlier letters.
    for (int pass = Shadow.Enabled ? 0 : 1; pass < (Shadow.OnlyShadow ? 1 : 2); ++pass) {
        X = left;
        for (const TKVMarkupRun &run : runs) {
            const QFont f = KVMarkupFont(Font, run.Style);
            const QFontMetrics fm(f);
            Painter.setFont(f);
            const QColor color = run.Style.Color ? QColor(*run.Style.Color) : FontColor;
            Painter.setPen(pass == 0 ? Shadow.Color : color);
            const QPoint shift = pass == 0 ? QPoint(Shadow.OffsetX, Shadow.OffsetY) : QPoint();
            for (const QString &g : KVGraphemes(run.Text)) {
                Painter.drawText(X + shift.x(), Y + shift.y() + fm.ascent(), g);
                X += fm.horizontalAdvance(g);
            }
        }
    }
    Painter.restore();
    return X;
}

namespace {
// The tags that open Style from the plain style.
QString OpeningTags(const TKVMarkupStyle &Style)
{
    QString tags;
    if (Style.Bold) tags += QLatin1StringView("<b>");
    if (Style.Italic) tags += QLatin1StringView("<i>");
    if (Style.Underline) tags += QLatin1StringView("<u>");
    if (Style.Color)
        tags += QStringLiteral("<c%1>").arg(
            QString::number(*Style.Color & 0xFFFFFF, 16).rightJustified(6, u'0').toUpper());
    return tags;
}

void WrapLine(const QString &Line, int Width, const std::function<int(const QString &)> &Extent,
              QStringList &Out)
{
    const QStringList words = Line.split(u' ');
    QString current = words.first();
    for (qsizetype i = 1; i < words.size(); ++i) {
        const QString candidate = current + u' ' + words[i];
        if (Extent(candidate) <= Width || KVMarkupTextOnly(current).trimmed().isEmpty()) {
            current = candidate;
            continue;
        }
        Out << current;
        // A sentinel character makes the parser report the style after the last tag.
        const QString before = words.mid(0, i).join(u' ') + u'x';
        current = OpeningTags(KVParseMarkup(before).back().Style) + words[i];
    }
    Out << current;
}
} // namespace

QString KVWrapMarkup(const QString &Text, int Width, const std::function<int(const QString &)> &Extent)
{
    const QStringList lines = KVSplitLines(Text);
    bool fits = true;
    for (const QString &line : lines)
        fits = fits && Extent(line) <= Width;
    if (fits) return Text;
    QStringList out;
    for (const QString &line : lines) {
        if (Extent(line) <= Width)
            out << line;
        else
            WrapLine(line, Width, Extent, out);
    }
    return out.join(u'\n');
}

QRect KVCalcLinesRect(const QStringList &Lines, int LineSpace,
                      const std::function<QSize(const QString &)> &Extent, int &LineHeight)
{
    int width = 0, height = 0;
    for (qsizetype i = 0; i < Lines.size(); ++i) {
        const QSize ext = Extent(Lines[i]);
        if (i == 0) {
            LineHeight = ext.height();
            height += LineHeight;
        } else {
            height += LineHeight + LineSpace;
        }
        width = std::max(width, ext.width());
    }
    return QRect(0, 0, width, height);
}
