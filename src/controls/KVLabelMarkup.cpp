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
    std::vector<TKVMarkupRun> Runs;
    TKVMarkupStyle Style = Initial;
    std::optional<QRgb> Saved; // colour in force when the last colour tag was read
    bool ColorTagRead = false;
    auto Put = [&](QChar C) {
        if (Runs.empty() || !(Runs.back().Style == Style)) Runs.push_back({QString(), Style});
        Runs.back().Text += C;
    };

    const qsizetype N = Text.size();
    qsizetype I = 0;
    while (I < N) {
        if (Text[I] == u'<') {
            struct TTag
            {
                const char *Name;
                bool TKVMarkupStyle::*Flag;
                bool On;
            };
            static const TTag Tags[] = {
                {"<b>", &TKVMarkupStyle::Bold, true},      {"</b>", &TKVMarkupStyle::Bold, false},
                {"<i>", &TKVMarkupStyle::Italic, true},    {"</i>", &TKVMarkupStyle::Italic, false},
                {"<u>", &TKVMarkupStyle::Underline, true}, {"</u>", &TKVMarkupStyle::Underline, false},
            };
            bool Matched = false;
            for (const TTag &Tag : Tags) {
                const QLatin1StringView Name(Tag.Name);
                if (At(Text, I, Name)) {
                    Style.*Tag.Flag = Tag.On;
                    I += Name.size();
                    Matched = true;
                    break;
                }
            }
            if (Matched) continue;
            if (At(Text, I, QLatin1StringView("<c"))) {
                if (N - I >= 9 && Text[I + 8] == u'>') {
                    // Every one of the six must be a hex digit (toUInt alone would take "+1" or " 1").
                    bool Ok = true;
                    for (qsizetype K = I + 2; K < I + 8 && Ok; ++K) {
                        const char16_t D = Text[K].unicode();
                        Ok = (D >= u'0' && D <= u'9') || (D >= u'a' && D <= u'f') || (D >= u'A' && D <= u'F');
                    }
                    const uint Rgb = Ok ? Text.mid(I + 2, 6).toUInt(nullptr, 16) : 0;
                    Saved = Style.Color;
                    ColorTagRead = true;
                    if (Ok) Style.Color = qRgb((Rgb >> 16) & 0xFF, (Rgb >> 8) & 0xFF, Rgb & 0xFF);
                    I += 9;
                } else {
                    ++I; // only the "<" vanishes
                }
                continue;
            }
            if (At(Text, I, QLatin1StringView("</c>"))) {
                if (ColorTagRead) Style.Color = Saved;
                I += 4;
                continue;
            }
        }
        QChar C;
        int Len = 1;
        if (Entity(Text, I, C, Len)) {
            Put(C);
            I += Len;
        } else {
            Put(Text[I]);
            ++I;
        }
    }
    return Runs;
}

QString KVMarkupTextOnly(const QString &Text)
{
    QString Out;
    Out.reserve(Text.size());
    const qsizetype N = Text.size();
    qsizetype I = 0;
    while (I < N) {
        if (Text[I] == u'<') {
            const qsizetype End = Text.indexOf(u'>', I + 1);
            I = End < 0 ? I + 1 : End + 1;
            continue;
        }
        QChar C;
        int Len = 1;
        if (Entity(Text, I, C, Len)) {
            Out += C;
            I += Len;
        } else {
            Out += Text[I++];
        }
    }
    return Out;
}

QString KVEscapeLabelText(const QString &Text)
{
    QString Out;
    Out.reserve(Text.size());
    for (QChar C : Text) {
        if (C == u'&')
            Out += QLatin1StringView("&amp;");
        else if (C == u'<')
            Out += QLatin1StringView("&lt;");
        else if (C == u'>')
            Out += QLatin1StringView("&gt;");
        else
            Out += C;
    }
    return Out;
}

QStringList KVGraphemes(const QString &Text)
{
    QStringList Out;
    QTextBoundaryFinder Finder(QTextBoundaryFinder::Grapheme, Text);
    qsizetype Start = 0;
    while (Finder.toNextBoundary() > 0) {
        const qsizetype End = Finder.position();
        Out << Text.mid(Start, End - Start);
        Start = End;
    }
    return Out;
}

QFont KVMarkupFont(const QFont &Base, const TKVMarkupStyle &Style)
{
    QFont F = Base;
    F.setBold(Style.Bold);
    F.setItalic(Style.Italic);
    F.setUnderline(Style.Underline);
    return F;
}

namespace {
TKVMarkupStyle FontStyle(const QFont &Font)
{
    TKVMarkupStyle S;
    S.Bold = Font.bold();
    S.Italic = Font.italic();
    S.Underline = Font.underline();
    return S;
}
} // namespace

QSize KVMarkupExtent(const QFont &Font, const QString &Text)
{
    int W = 0, H = 0;
    for (const TKVMarkupRun &Run : KVParseMarkup(Text, FontStyle(Font))) {
        TKVMarkupStyle S = Run.Style;
        S.Underline = Font.underline(); // underline tags do not change the size
        const QFontMetrics Fm(KVMarkupFont(Font, S));
        for (const QString &G : KVGraphemes(Run.Text)) {
            W += Fm.horizontalAdvance(G);
            H = std::max(H, Fm.height());
        }
    }
    return {W, H};
}

int KVDrawMarkup(QPainter &Painter, int X, int Y, const QFont &Font, const QColor &FontColor,
                 const QString &Text, const TKVMarkupShadow &Shadow)
{
    Painter.save();
    const std::vector<TKVMarkupRun> Runs = KVParseMarkup(Text, FontStyle(Font));
    const int Left = X;
    // The whole shadow first, then the text: a shadow falling left must not cover earlier letters.
    for (int Pass = Shadow.Enabled ? 0 : 1; Pass < (Shadow.OnlyShadow ? 1 : 2); ++Pass) {
        X = Left;
        for (const TKVMarkupRun &Run : Runs) {
            const QFont F = KVMarkupFont(Font, Run.Style);
            const QFontMetrics Fm(F);
            Painter.setFont(F);
            const QColor Color = Run.Style.Color ? QColor(*Run.Style.Color) : FontColor;
            Painter.setPen(Pass == 0 ? Shadow.Color : Color);
            const QPoint Shift = Pass == 0 ? QPoint(Shadow.OffsetX, Shadow.OffsetY) : QPoint();
            for (const QString &G : KVGraphemes(Run.Text)) {
                Painter.drawText(X + Shift.x(), Y + Shift.y() + Fm.ascent(), G);
                X += Fm.horizontalAdvance(G);
            }
        }
    }
    Painter.restore();
    return X;
}

QRect KVCalcLinesRect(const QStringList &Lines, int LineSpace,
                      const std::function<QSize(const QString &)> &Extent, int &LineHeight)
{
    int Width = 0, Height = 0;
    for (qsizetype I = 0; I < Lines.size(); ++I) {
        const QSize Ext = Extent(Lines[I]);
        if (I == 0) {
            LineHeight = Ext.height();
            Height += LineHeight;
        } else {
            Height += LineHeight + LineSpace;
        }
        Width = std::max(Width, Ext.width());
    }
    return QRect(0, 0, Width, Height);
}
