#pragma once
// The small inline markup of the program's labels, kept apart from the widget so it can be read,
// measured and tested without a screen.
//
// Tags, matched without regard to case: <b> </b> <i> </i> <u> </u> <cRRGGBB> </c>.
// "&lt;", "&gt;" and "&amp;" stand for "<", ">" and "&", so a file name holding brackets can be
// shown through a label: pass it through KVEscapeLabelText first.

#include "shell/KVTextUtils.h"

#include <QColor>
#include <QFont>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

class QPainter;

struct TKVMarkupStyle
{
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
    std::optional<QRgb> Color; // unset: the label's own font colour
    bool operator==(const TKVMarkupStyle &) const = default;
};

struct TKVMarkupRun
{
    QString Text;
    TKVMarkupStyle Style;
};

// Splits tagged text into runs of one style each, starting from Initial (the font's own style).
std::vector<TKVMarkupRun> KVParseMarkup(const QString &Text, const TKVMarkupStyle &Initial = {});
// The text with every "<...>" left out and the entities decoded; a "<" without a ">" after it is
// dropped alone.
QString KVMarkupTextOnly(const QString &Text);
// Makes a plain text (a file name) show as written inside label markup.
QString KVEscapeLabelText(const QString &Text);

// The user-perceived characters of a text, so accents and emoji are drawn and measured whole.
QStringList KVGraphemes(const QString &Text);
// The font a run is drawn and measured with.
QFont KVMarkupFont(const QFont &Base, const TKVMarkupStyle &Style);
// Width: the sum of the characters' widths; height: the tallest character (0 for no characters).
QSize KVMarkupExtent(const QFont &Font, const QString &Text);

struct TKVMarkupShadow
{
    bool Enabled = false;
    int OffsetX = 0;
    int OffsetY = 0;
    QColor Color;
    bool OnlyShadow = false; // draw the shadow alone (a caller with several lines draws all shadows first)
};
// Draws tagged text character by character with (X, Y) the top-left corner of the first one;
// returns the x after the last character. The painter's pen and font are left as they were.
int KVDrawMarkup(QPainter &Painter, int X, int Y, const QFont &Font, const QColor &FontColor,
                 const QString &Text, const TKVMarkupShadow &Shadow = {});

// Breaks every line of tagged text that Extent finds wider than Width so each line fits, as
// Korvabine::KVBreakLine breaks the characters it shows: at blanks first, a run wider than Width after
// a "/", failing that anywhere; never inside a tag or an entity. Since every line is drawn on its
// own, the styles in force where a line is broken are opened again at the start of the next one.
// Text that fits comes back unchanged.
QString KVWrapMarkup(const QString &Text, int Width, const std::function<int(const QString &)> &Extent);

// The lines of a caption: the program's one line splitter (CR, LF and CR LF break; a final
// break opens no further line).
using Korvabine::KVSplitLines;
// The text rectangle of the lines: the first line's height is the line height (written to
// LineHeight) and counts once, every later line counts line height + LineSpace; the width is the
// widest line. No lines: an empty rectangle, LineHeight untouched.
QRect KVCalcLinesRect(const QStringList &Lines, int LineSpace,
                      const std::function<QSize(const QString &)> &Extent, int &LineHeight);
