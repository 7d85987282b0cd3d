#include "controls/KVLabelMarkup.h"

#include <QFontMetrics>
#include <QPainter>
#include <QTextBoundaryFinder>

#include <algorithm>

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

namespace {
// What the reader knows between two characters: the style in force and what "</c>" restores.
struct TMarkupState
{
    TKVMarkupStyle Style;
    std::optional<QRgb> Saved; // colour in force when the last colour tag was read
    bool ColorTagRead = false;
};

// Reads the tag or the character at Pos: a tag changes State, a character is put in Char (an
// entity is the one character it stands for). Returns how many characters of Text were read.
qsizetype readMarkup(const QString &Text, qsizetype Pos, TMarkupState &State, std::optional<QChar> &Char)
{
    Char.reset();
    const qsizetype n = Text.size();
    if (Text[Pos] == u'<') {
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
        for (const TTag &tag : tags) {
            const QLatin1StringView name(tag.Name);
            if (At(Text, Pos, name)) {
                State.Style.*tag.Flag = tag.On;
                return name.size();
            }
        }
        if (At(Text, Pos, QLatin1StringView("<c"))) {
            if (n - Pos < 9 || Text[Pos + 8] != u'>') return 1; // only the "<" vanishes
            // Every one of the six must be a hex digit (toUInt alone would take "+1" or " 1").
            bool ok = true;
            for (qsizetype k = Pos + 2; k < Pos + 8 && ok; ++k) {
                const char16_t d = Text[k].unicode();
                ok = (d >= u'0' && d <= u'9') || (d >= u'a' && d <= u'f') || (d >= u'A' && d <= u'F');
            }
            const uint rgb = ok ? Text.mid(Pos + 2, 6).toUInt(nullptr, 16) : 0;
            State.Saved = State.Style.Color;
            State.ColorTagRead = true;
            if (ok) State.Style.Color = qRgb((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
            return 9;
        }
        if (At(Text, Pos, QLatin1StringView("</c>"))) {
            if (State.ColorTagRead) State.Style.Color = State.Saved;
            return 4;
        }
    }
    QChar c;
    int len = 1;
    if (!Entity(Text, Pos, c, len)) c = Text[Pos];
    Char = c;
    return len;
}
} // namespace

std::vector<TKVMarkupRun> KVParseMarkup(const QString &Text, const TKVMarkupStyle &Initial)
{
    std::vector<TKVMarkupRun> runs;
    TMarkupState state{Initial, std::nullopt, false};
    std::optional<QChar> c;
    for (qsizetype i = 0; i < Text.size();) {
        i += readMarkup(Text, i, state, c);
        if (!c) continue;
        if (runs.empty() || !(runs.back().Style == state.Style)) runs.push_back({QString(), state.Style});
        runs.back().Text += *c;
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
QString colorTag(QRgb Color)
{
    return QStringLiteral("<c%1>").arg(
        QString::number(Color & 0xFFFFFF, 16).rightJustified(6, u'0').toUpper());
}

// The tags that bring the plain style to State, what "</c>" gives back included.
QString reopeningTags(const TMarkupState &State)
{
    const TKVMarkupStyle &style = State.Style;
    QString tags;
    if (style.Bold) tags += QLatin1StringView("<b>");
    if (style.Italic) tags += QLatin1StringView("<i>");
    if (style.Underline) tags += QLatin1StringView("<u>");
    if (style.Color) {
        if (State.Saved) tags += colorTag(*State.Saved);
        tags += colorTag(*style.Color);
    }
    return tags;
}

void wrapLine(const QString &Line, int Width, const std::function<int(const QString &)> &Extent,
              QStringList &Out)
{
    // The characters as drawn, where each stands in Line and the state it is drawn in: a break falls
    // only between them, never inside a tag or an entity.
    QString shown;
    QList<qsizetype> from, to;
    std::vector<TMarkupState> states;
    TMarkupState state;
    std::optional<QChar> c;
    for (qsizetype i = 0; i < Line.size();) {
        const qsizetype at = i;
        i += readMarkup(Line, i, state, c);
        if (!c) continue;
        shown += *c;
        from.append(at);
        to.append(i);
        states.push_back(state);
    }
    // A piece starts after the character before it and opens the styles in force there again,
    // since every line is drawn on its own.
    const auto startOf = [&](qsizetype S) { return S == 0 ? qsizetype(0) : to[S - 1]; };
    const auto openAt = [&](qsizetype S) { return S == 0 ? QString() : reopeningTags(states[S - 1]); };
    const QList<Korvabine::TKVLinePiece> pieces =
        Korvabine::KVBreakLine(shown, Width, [&](qsizetype S, qsizetype E) {
            const qsizetype end = E == shown.size() ? Line.size() : to[E - 1];
            return Extent(openAt(S) + Line.mid(startOf(S), end - startOf(S)));
        });
    for (qsizetype k = 0; k < pieces.size(); ++k) {
        const Korvabine::TKVLinePiece &p = pieces[k];
        qsizetype end = Line.size();
        // A dropped blank leaves the tags before it on this line; any other break hands them on.
        if (k + 1 < pieces.size()) end = pieces[k + 1].Start > p.End ? from[p.End] : to[p.End - 1];
        Out << openAt(p.Start) + Line.mid(startOf(p.Start), end - startOf(p.Start));
    }
}
} // namespace

QString KVWrapMarkup(const QString &Text, int Width, const std::function<int(const QString &)> &Extent)
{
    const QStringList lines = KVSplitLines(Text);
    if (std::all_of(lines.begin(), lines.end(), [&](const QString &L) { return Extent(L) <= Width; }))
        return Text;
    QStringList out;
    for (const QString &line : lines) {
        if (Extent(line) <= Width)
            out << line;
        else
            wrapLine(line, Width, Extent, out);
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
