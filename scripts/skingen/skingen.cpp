// Draws the default "black" skin: its "conf.ini" and every picture the file names. The look is a
// quiet dark desktop: near-black surfaces, grey text, white for what is hot, one blue accent.
//
//   kv_skingen <output folder>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <cstdio>
#include <functional>

namespace {

// The colours shared by the drawn pictures. The colours in Conf are written out on their own and
// do not come from these constants.
const QColor Surface("#141414"); // pane and bar backgrounds
const QColor Hover("#2c2c2c");   // hot backgrounds
const QColor Line("#3c3c3c");    // dividers
const QColor Ink("#8c8c8c");     // pictures at rest
const QColor InkHot("#f0f0f0");  // pictures under the mouse
const QColor Accent("#4c8df6");  // the active tab, focused things

// The output folder. main sets it once from the command line before any picture is drawn, and Save
// puts every file under it.
QString Out;

// Writes one picture as a PNG under Out. It reports a failure on stderr and returns false rather
// than stopping, so that main can go on drawing the rest and only fail at the end.
bool Save(const QImage &Image, const QString &Name)
{
    const QString Path = Out + '/' + Name;
    if (!Image.save(Path, "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(Path));
        return false;
    }
    return true;
}

// Each picture starts on a fully transparent ARGB32 canvas. The fill is needed because a new
// QImage holds no defined pixels, so anything left unpainted would show random bytes.
QImage Canvas(int W, int H)
{
    QImage Img(W, H, QImage::Format_ARGB32);
    Img.fill(Qt::transparent);
    return Img;
}

// Anti-aliasing is switched on for pictures with curves or slanted strokes. The flat-fill
// backgrounds leave it off so their edges stay pixel-sharp.
void Smooth(QPainter &P)
{
    P.setRenderHint(QPainter::Antialiasing);
}

// Round caps and joins keep short strokes at these small sizes from ending in square stubs. The
// default width of 1.5 suits the 12- to 20-pixel pictures.
QPen Stroke(const QColor &C, qreal W = 1.5)
{
    return QPen(C, W, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// ---- scroll bar: drawn for a vertical bar, 12 pixels thick

QImage ScrollTrack()
{
    // One tile of the vertical track, 12 wide and 32 high, filled with the pane surface.
    QImage Img = Canvas(12, 32);
    QPainter P(&Img);
    P.fillRect(Img.rect(), Surface);
    // A one-pixel column at the left edge is drawn a shade lighter than the surface, to part the
    // track from the pane beside it.
    P.fillRect(QRect(0, 0, 1, 32), QColor("#1c1c1c"));
    return Img;
}

// Two frames side by side, normal then pressed; the arrow points up.
QImage ScrollButtons()
{
    // Two 12 x 12 frames sit side by side, so a 24 x 12 canvas holds them both. F is 0 for the
    // normal frame and 1 for the pressed one, and the pressed frame gets the hover background and
    // the hot ink.
    QImage Img = Canvas(24, 12);
    QPainter P(&Img);
    Smooth(P);
    for (int F = 0; F < 2; ++F) {
        const QRectF Box(F * 12, 0, 12, 12);
        P.fillRect(Box, F ? Hover : Surface);
        P.setPen(Qt::NoPen);
        P.setBrush(F ? InkHot : Ink);
        const QPointF C = Box.center();
        // The triangle has a base 1.5 below the centre and an apex 2 above it, 6 wide and 3.5
        // tall, so it points up. For frame 1 the centre is (18, 6), giving the points (15, 7.5),
        // (21, 7.5) and (18, 4).
        P.drawPolygon(QPolygonF({C + QPointF(-3, 1.5), C + QPointF(3, 1.5), C + QPointF(0, -2)}));
    }
    return Img;
}

// A pill: 8-row top cap, 8-row middle that repeats, 8-row bottom cap.
QImage ScrollThumb()
{
    QImage Img = Canvas(12, 24);
    QPainter P(&Img);
    Smooth(P);
    P.setPen(Qt::NoPen);
    P.setBrush(QColor("#4a4a4a"));
    // The rounded rectangle spans x 3 to 9 and y 1 to 23, with a radius of 3, which is half its
    // width. Each end is therefore a full half-circle that lies inside the 8-row caps, leaving the
    // middle rows straight so they can repeat.
    P.drawRoundedRect(QRectF(3, 1, 6, 22), 3, 3);
    return Img;
}

// ---- tab strip: three 24-row bands (active, normal, hot), 5-pixel caps around a 10-pixel tile

QImage Tabs()
{
    // The three bands of 24 rows are stacked in one 20 x 72 picture: active at row 0, normal at
    // row 24 and hot at row 48.
    QImage Img = Canvas(20, 72);
    QPainter P(&Img);
    Smooth(P);
    const QColor Fill[3] = {QColor("#262626"), QColor("#181818"), QColor("#202020")};
    for (int B = 0; B < 3; ++B) {
        const int Top = B * 24;
        P.save();
        // The rectangle drawn below is 30 tall from Top + 2.5, so it reaches past the 24-row band.
        // The clip cuts off its lower corners, which leaves each tab rounded only at the top. save
        // and restore keep this clip from limiting the next band.
        P.setClipRect(QRect(0, Top, 20, 24));
        P.setPen(QPen(B == 0 ? QColor("#3a3a3a") : QColor("#262626"), 1));
        P.setBrush(Fill[B]);
        P.drawRoundedRect(QRectF(0.5, Top + 2.5, 19, 30), 4, 4);
        if (B == 0) {
            P.setPen(Qt::NoPen);
            P.setBrush(Accent);
            // Only the active band gets a 2-pixel accent strip along its top edge, inset by one
            // pixel on each side.
            P.drawRoundedRect(QRectF(1, Top + 2, 18, 2), 1, 1);
        }
        P.restore();
    }
    return Img;
}

// Four 12 x 12 columns (menu, scroll left, scroll right, close); top row normal, bottom row hot.
QImage TabButtons()
{
    QImage Img = Canvas(48, 24);
    QPainter P(&Img);
    Smooth(P);
    for (int Row = 0; Row < 2; ++Row) {
        const QColor C = Row ? InkHot : Ink;
        for (int Col = 0; Col < 4; ++Col) {
            // O is the top-left corner of the 12 x 12 cell. For example, the close button in the
            // hot row starts at (36, 12).
            const QPointF O(Col * 12, Row * 12);
            // Only the bottom (hot) row gets the rounded hover background under its glyph.
            if (Row) {
                P.setPen(Qt::NoPen);
                P.setBrush(Hover);
                P.drawRoundedRect(QRectF(O, QSizeF(12, 12)), 3, 3);
            }
            // This outline pen serves the chevrons and the cross. The menu case then replaces it
            // with no pen and a fill, for its solid triangle.
            P.setPen(Stroke(C));
            P.setBrush(Qt::NoBrush);
            switch (Col) {
            case 0:
                P.setPen(Qt::NoPen);
                P.setBrush(C);
                P.drawPolygon(QPolygonF({O + QPointF(3, 4.5), O + QPointF(9, 4.5), O + QPointF(6, 8)}));
                break;
            case 1:
                P.drawPolyline(QPolygonF({O + QPointF(7.5, 3), O + QPointF(4.5, 6), O + QPointF(7.5, 9)}));
                break;
            case 2:
                P.drawPolyline(QPolygonF({O + QPointF(4.5, 3), O + QPointF(7.5, 6), O + QPointF(4.5, 9)}));
                break;
            default:
                P.drawLine(O + QPointF(3.5, 3.5), O + QPointF(8.5, 8.5));
                P.drawLine(O + QPointF(8.5, 3.5), O + QPointF(3.5, 8.5));
                break;
            }
        }
    }
    return Img;
}

// ---- address bar: history (left half) and refresh (right half), each two 20 x 19 states stacked

QImage AddressButtons()
{
    QImage Img = Canvas(40, 38);
    QPainter P(&Img);
    Smooth(P);
    for (int State = 0; State < 2; ++State) {
        const QColor C = State ? InkHot : Ink;
        // L and R are the top-left corners of the history and refresh halves. State 1 moves both
        // down 19 rows, so the hot copies sit under the normal ones.
        const QPointF L(0, State * 19), R(20, State * 19);
        if (State) {
            P.setPen(Qt::NoPen);
            P.setBrush(Hover);
            P.drawRoundedRect(QRectF(L + QPointF(1, 1), QSizeF(18, 17)), 3, 3);
            P.drawRoundedRect(QRectF(R + QPointF(1, 1), QSizeF(18, 17)), 3, 3);
        }
        // History: a clock face.
        P.setPen(Stroke(C, 1.3));
        P.setBrush(Qt::NoBrush);
        P.drawEllipse(L + QPointF(10, 9.5), 5, 5);
        P.drawPolyline(QPolygonF({L + QPointF(10, 6.5), L + QPointF(10, 9.5), L + QPointF(12, 10.5)}));
        // Refresh: an open circle with an arrow head.
        P.drawArc(QRectF(R + QPointF(5, 4.5), QSizeF(10, 10)), 60 * 16, 280 * 16);
        P.setPen(Qt::NoPen);
        P.setBrush(C);
        P.drawPolygon(QPolygonF({R + QPointF(12.3, 2.6), R + QPointF(15.6, 5.6), R + QPointF(11.6, 6.9)}));
    }
    return Img;
}

// ---- toolbar, function-key bar and vertical bar

QImage ToolbarBack()
{
    // The background is 51 rows high, matching the value of tbheight in Conf. It is 8 wide, so it
    // can be repeated across.
    QImage Img = Canvas(8, 51);
    QPainter P(&Img);
    QLinearGradient G(0, 0, 0, 51);
    G.setColorAt(0, QColor("#1c1c1c"));
    G.setColorAt(1, QColor("#161616"));
    P.fillRect(Img.rect(), G);
    // The last row, row 50, is a lighter line that separates the toolbar from what lies below it.
    P.fillRect(QRect(0, 50, 8, 1), QColor("#262626"));
    return Img;
}

QImage ButtonBarBack()
{
    QImage Img = Canvas(8, 22);
    QPainter P(&Img);
    P.fillRect(Img.rect(), QColor("#181818"));
    // The function-key bar's separating line is on its top row instead, since the bar sits below
    // the content.
    P.fillRect(QRect(0, 0, 8, 1), QColor("#262626"));
    return Img;
}

QImage ButtonBarDivider()
{
    QImage Img = Canvas(2, 14);
    QPainter P(&Img);
    // Only column 0 of the 2-pixel-wide picture is painted, so the divider is a one-pixel line
    // with a transparent column beside it.
    P.fillRect(QRect(0, 0, 1, 14), Line);
    return Img;
}

QImage VertThumb()
{
    QImage Img = Canvas(16, 16);
    QPainter P(&Img);
    Smooth(P);
    P.setPen(Qt::NoPen);
    P.setBrush(QColor("#4a4a4a"));
    // A grip of six dots in two columns (x 6 and 10) and three rows (y 4, 8 and 12), each of
    // radius 1.2.
    for (int Y = 0; Y < 3; ++Y)
        for (int X = 0; X < 2; ++X)
            P.drawEllipse(QPointF(6 + X * 4, 4 + Y * 4), 1.2, 1.2);
    return Img;
}

// A 16 x 16 folder with a tab: a flat top from x 2 to 6 that steps down by 1.5 to the body,
// closing at y 13. Filled uses the pen colour as the brush.
void Folder(QPainter &P, const QPointF &O, const QColor &C, bool Filled)
{
    QPainterPath Path;
    Path.moveTo(O + QPointF(2, 4));
    Path.lineTo(O + QPointF(6, 4));
    Path.lineTo(O + QPointF(7.5, 5.5));
    Path.lineTo(O + QPointF(14, 5.5));
    Path.lineTo(O + QPointF(14, 13));
    Path.lineTo(O + QPointF(2, 13));
    Path.closeSubpath();
    P.setPen(Stroke(C, 1.2));
    P.setBrush(Filled ? QBrush(C) : Qt::NoBrush);
    P.drawPath(Path);
}

// The eight vertical-bar buttons, one 16 x 16 slice each (slice 7 unused).
QImage VertButtons(const QColor &C)
{
    // The canvas is 144 wide, which makes nine 16-pixel slices for K from 0 to 8. Slice 7 takes
    // the default case and stays transparent.
    QImage Img = Canvas(144, 16);
    QPainter P(&Img);
    Smooth(P);
    const auto Arrow = [&](QPointF O, int Dir, qreal Y) {
        P.setPen(Stroke(C, 1.4));
        P.setBrush(Qt::NoBrush);
        // Dir 1 draws the arrow from x 3 to 13, pointing right; Dir -1 draws it from 13 to 3. The
        // head's two strokes go back 3.5 along the shaft from X1, and 3.5 above and below it.
        const qreal X0 = Dir > 0 ? 3 : 13, X1 = Dir > 0 ? 13 : 3;
        P.drawLine(O + QPointF(X0, Y), O + QPointF(X1, Y));
        P.drawPolyline(QPolygonF({O + QPointF(X1 - Dir * 3.5, Y - 3.5), O + QPointF(X1, Y),
                                  O + QPointF(X1 - Dir * 3.5, Y + 3.5)}));
    };
    for (int K = 0; K < 9; ++K) {
        const QPointF O(K * 16, 0);
        switch (K) {
        case 0: // folder of this pane to the right pane
        case 1:
            // The folder is raised 2 pixels, so the arrow at y 14 runs under its bottom edge at y
            // 11.
            Folder(P, O + QPointF(0, -2), C, false);
            Arrow(O, K == 0 ? 1 : -1, 14);
            break;
        case 2: // select all
            P.setPen(Stroke(C, 1.2));
            P.setBrush(Qt::NoBrush);
            P.drawRoundedRect(QRectF(O + QPointF(2.5, 2.5), QSizeF(11, 11)), 2, 2);
            P.drawPolyline(QPolygonF({O + QPointF(5, 8), O + QPointF(7, 10.5), O + QPointF(11, 5.5)}));
            break;
        case 3: // clear selection
            P.setPen(Stroke(C, 1.2));
            P.setBrush(Qt::NoBrush);
            P.drawRoundedRect(QRectF(O + QPointF(2.5, 2.5), QSizeF(11, 11)), 2, 2);
            P.drawLine(O + QPointF(5.5, 5.5), O + QPointF(10.5, 10.5));
            P.drawLine(O + QPointF(10.5, 5.5), O + QPointF(5.5, 10.5));
            break;
        case 4: // copy to the right
        case 5:
            Arrow(O, K == 4 ? 1 : -1, 5.5);
            Arrow(O, K == 4 ? 1 : -1, 10.5);
            break;
        case 6: // sort: bars getting shorter
            P.setPen(Stroke(C, 1.6));
            for (int I = 0; I < 4; ++I)
                P.drawLine(O + QPointF(3, 3.5 + I * 3), O + QPointF(13 - I * 2.5, 3.5 + I * 3));
            break;
        case 8: // column count
            P.setPen(Stroke(C, 1.2));
            P.setBrush(Qt::NoBrush);
            P.drawRoundedRect(QRectF(O + QPointF(2.5, 2.5), QSizeF(11, 11)), 2, 2);
            P.drawLine(O + QPointF(6.2, 3), O + QPointF(6.2, 13));
            P.drawLine(O + QPointF(9.8, 3), O + QPointF(9.8, 13));
            break;
        default:
            break;
        }
    }
    return Img;
}

// Five work-folder slices of 16 x 16: an empty outline, a hot outline or a filled folder, with pips 1 to 5.
QImage WorkFolders(const QColor &C, bool Filled)
{
    QImage Img = Canvas(80, 16);
    QPainter P(&Img);
    Smooth(P);
    for (int K = 0; K < 5; ++K) {
        const QPointF O(K * 16, 0);
        Folder(P, O, C, Filled);
        P.setPen(Qt::NoPen);
        // On a filled folder the pips are painted in the surface colour, so they show against the
        // fill. On an outline they take the ink colour.
        P.setBrush(Filled ? Surface : C);
        // The K + 1 pips are 2.5 apart and centred on x 8 within each slice. For example, K = 2
        // gives pips at 5.5, 8 and 10.5, and K = 4 spans 3 to 13.
        const qreal Start = 8 - K * 1.25;
        for (int I = 0; I <= K; ++I)
            P.drawEllipse(O + QPointF(Start + I * 2.5, 9.5), 0.9, 0.9);
    }
    return Img;
}

// The toolbar's stand-in for a button whose icon is missing: a rounded tile with a dotted square.
QImage NoImage()
{
    // 32 x 32 matches tbbtnwidth and tbbtnheight in Conf.
    QImage Img = Canvas(32, 32);
    QPainter P(&Img);
    Smooth(P);
    P.setPen(QPen(Ink, 1.5));
    P.setBrush(QColor("#1e1e1e"));
    P.drawRoundedRect(QRectF(4.5, 4.5, 23, 23), 5, 5);
    P.setPen(QPen(Ink, 1.5, Qt::DotLine, Qt::RoundCap));
    P.setBrush(Qt::NoBrush);
    P.drawRect(QRectF(11, 11, 10, 10));
    return Img;
}

// ---- user toolbar: one 32 x 32 picture per command of the shipped toolbar, drawn at twice the
// size so that it stays sharp on a screen of ratio 2

void ToolFolder(QPainter &P, qreal X, qreal Y, qreal W, qreal H)
{
    // A folder outline with its tab at 38 to 48 percent of the width, sized by the caller so that
    // each icon can fit it around its other marks.
    QPainterPath Path;
    Path.moveTo(X, Y + 2);
    Path.lineTo(X + W * 0.38, Y + 2);
    Path.lineTo(X + W * 0.48, Y + 4.5);
    Path.lineTo(X + W, Y + 4.5);
    Path.lineTo(X + W, Y + H);
    Path.lineTo(X, Y + H);
    Path.closeSubpath();
    P.drawPath(Path);
}

void ToolArrow(QPainter &P, QPointF From, QPointF To)
{
    P.drawLine(From, To);
    // The head strokes start at the tip (To) and point back along the shaft. Each one is shortened
    // to 5 units and turned 35 degrees to either side of the backward direction.
    const QLineF Line(To, From);
    for (const qreal Turn : {35.0, -35.0}) {
        QLineF Head = Line;
        Head.setLength(5);
        Head.setAngle(Line.angle() + Turn);
        P.drawLine(Head);
    }
}

QImage ToolIcon(const QString &Name)
{
    QImage Img = Canvas(64, 64);
    QPainter P(&Img);
    Smooth(P);
    // The 64 x 64 canvas is scaled by 2, so every coordinate below is in a 32-unit space centred
    // on C at (16, 16). A 1.8-unit pen becomes 3.6 pixels wide.
    P.scale(2, 2);
    // darker(125) divides the brightness of the hot ink by 1.25, giving a grey a little softer
    // than InkHot.
    P.setPen(Stroke(InkHot.darker(125), 1.8));
    P.setBrush(Qt::NoBrush);
    const QPointF C(16, 16);
    if (Name == "back") {
        ToolArrow(P, C + QPointF(8, 0), C + QPointF(-8, 0));
    } else if (Name == "forward") {
        ToolArrow(P, C + QPointF(-8, 0), C + QPointF(8, 0));
    } else if (Name == "gotoparent") {
        ToolArrow(P, C + QPointF(4, 9), C + QPointF(4, -8));
        // The arrow runs up from (20, 25) to (20, 8), and this line runs left from its foot.
        // Together they make a bent "up" arrow.
        P.drawLine(C + QPointF(4, 9), C + QPointF(-8, 9));
    } else if (Name == "refresh") {
        P.drawArc(QRectF(8, 8, 16, 16), 40 * 16, 290 * 16);
        P.setPen(Qt::NoPen);
        P.setBrush(InkHot.darker(125));
        P.drawPolygon(QPolygonF({QPointF(25.5, 6.5), QPointF(25.5, 13.5), QPointF(18.5, 11)}));
    } else if (Name == "favorites") {
        QPolygonF Star;
        // Ten points 36 degrees apart alternate between radius 10 and radius 4.2, starting at the
        // top (minus 90 degrees), which traces a five-pointed star. The plus 1 moves it down a
        // unit so that it sits centred by eye.
        for (int I = 0; I < 10; ++I) {
            const qreal R = I % 2 ? 4.2 : 10;
            const qreal A = (I * 36 - 90) * 3.14159265 / 180;
            Star << C + QPointF(R * std::cos(A), R * std::sin(A) + 1);
        }
        P.drawPolygon(Star);
    } else if (Name == "foldertree") {
        P.drawRect(QRectF(6, 6, 7, 5));
        P.drawRect(QRectF(17, 14, 9, 5));
        P.drawRect(QRectF(17, 22, 9, 5));
        P.drawLine(QPointF(9.5, 11), QPointF(9.5, 24.5));
        P.drawLine(QPointF(9.5, 16.5), QPointF(17, 16.5));
        P.drawLine(QPointF(9.5, 24.5), QPointF(17, 24.5));
    } else if (Name == "goto") {
        ToolFolder(P, 5, 8, 18, 16);
        ToolArrow(P, QPointF(17, 17), QPointF(28, 17));
    } else if (Name == "gotodesktop") {
        P.drawRoundedRect(QRectF(5, 7, 22, 14), 2, 2);
        P.drawLine(QPointF(16, 21), QPointF(16, 25));
        P.drawLine(QPointF(11, 25.5), QPointF(21, 25.5));
    } else if (Name == "gotodocuments" || Name == "copyto" || Name == "moveto" || Name == "edit" ||
               Name == "view") {
        QPainterPath Page;
        Page.moveTo(9, 5);
        Page.lineTo(19, 5);
        Page.lineTo(24, 10);
        Page.lineTo(24, 27);
        Page.lineTo(9, 27);
        Page.closeSubpath();
        // For copyto, a narrow rectangle to the left of the page stands for the copy behind it.
        if (Name == "copyto") P.drawRect(QRectF(5.5, 9, 4, 15));
        P.drawPath(Page);
        if (Name == "gotodocuments")
            for (int I = 0; I < 3; ++I)
                P.drawLine(QPointF(12, 14 + I * 4), QPointF(21, 14 + I * 4));
        if (Name == "moveto") ToolArrow(P, QPointF(12, 17), QPointF(28, 17));
        if (Name == "copyto") ToolArrow(P, QPointF(13, 17), QPointF(21, 17));
        if (Name == "edit") P.drawLine(QPointF(13, 23), QPointF(27, 9));
        if (Name == "view") P.drawEllipse(QPointF(16.5, 17), 4, 4);
    } else if (Name == "gotopictures") {
        P.drawRoundedRect(QRectF(5, 7, 22, 18), 2, 2);
        P.drawPolyline(
            QPolygonF({QPointF(7, 23), QPointF(13, 15), QPointF(18, 21), QPointF(21, 18), QPointF(25, 23)}));
        P.drawEllipse(QPointF(21, 12), 1.6, 1.6);
    } else if (Name == "gotomusic") {
        P.drawLine(QPointF(13, 22), QPointF(13, 7));
        P.drawLine(QPointF(13, 7), QPointF(24, 5));
        P.drawLine(QPointF(24, 5), QPointF(24, 20));
        P.drawEllipse(QPointF(10.5, 22.5), 3, 2.4);
        P.drawEllipse(QPointF(21.5, 20.5), 3, 2.4);
    } else if (Name == "gotovideos") {
        P.drawRoundedRect(QRectF(5, 8, 22, 16), 2, 2);
        P.drawPolygon(QPolygonF({QPointF(13, 12), QPointF(20, 16), QPointF(13, 20)}));
    } else if (Name == "gotodownloads" || Name == "addtoarchive" || Name == "extract") {
        if (Name == "gotodownloads") {
            P.drawPolyline(QPolygonF({QPointF(6, 20), QPointF(6, 26), QPointF(26, 26), QPointF(26, 20)}));
            ToolArrow(P, QPointF(16, 5), QPointF(16, 21));
        } else {
            P.drawRect(QRectF(6, 13, 20, 13));
            P.drawLine(QPointF(6, 13), QPointF(9, 8));
            P.drawLine(QPointF(26, 13), QPointF(23, 8));
            // Both archive icons share the box. The arrow points down into it for addtoarchive and
            // up out of it for extract.
            if (Name == "addtoarchive")
                ToolArrow(P, QPointF(16, 3), QPointF(16, 20));
            else
                ToolArrow(P, QPointF(16, 22), QPointF(16, 4));
        }
    } else if (Name == "recyclebin") {
        P.drawLine(QPointF(7, 9), QPointF(25, 9));
        P.drawLine(QPointF(13, 9), QPointF(14, 6));
        P.drawLine(QPointF(14, 6), QPointF(18, 6));
        P.drawLine(QPointF(18, 6), QPointF(19, 9));
        P.drawPolygon(QPolygonF({QPointF(9, 9), QPointF(23, 9), QPointF(21.5, 27), QPointF(10.5, 27)}));
        P.drawLine(QPointF(14, 13), QPointF(14, 23));
        P.drawLine(QPointF(18, 13), QPointF(18, 23));
    } else if (Name == "newfolder") {
        ToolFolder(P, 4, 7, 20, 17);
        P.drawLine(QPointF(25, 17), QPointF(25, 27));
        P.drawLine(QPointF(20, 22), QPointF(30, 22));
    } else if (Name == "commandline") {
        P.drawRoundedRect(QRectF(4, 6, 24, 20), 2, 2);
        P.drawPolyline(QPolygonF({QPointF(9, 12), QPointF(13, 16), QPointF(9, 20)}));
        P.drawLine(QPointF(15, 21), QPointF(22, 21));
    } else if (Name == "ftpsitemanager") {
        P.drawEllipse(C, 10, 10);
        P.drawEllipse(C, 4.5, 10);
        P.drawLine(C + QPointF(-10, 0), C + QPointF(10, 0));
    }
    return Img;
}

// The keys every part of the program reads, in groups; colours are RRGGBB.
const char *const Conf = R"(DAZUDEDERADIV1.0
lfoldersubtext1=E6E6E6
ldisksubtext1=E6E6E6
lfilesubtext1=E6E6E6
mmainback=141414
mmaintext=C0C0C0
mmainoverback=5A5A5A
mmainover=FFFFFF
mback=1E1E1E
mtext=D0D0D0
mdivider=333333
mborder=3C3C3C
mdisabled=5E5E5E
mhighlight=2B4A7E
mover=FFFFFF
mrback=1A1A1A
mrtext=8C8C8C
mrover=E6E6E6
lframelocal=4C8DF6
lframearc=D9953F
lframeftp=4FB07A
lframenet=A57BE0
lframeinactive=262626
lframetree=3C3C3C
ldrivesback=202020
ldrivestext=CCCCCC
ldriveshot=FFFFFF
ldrivesframe=1A1A1A
lfolderdivider=3C3C3C
lframewidth=3
lback=141414
scrollbg=scroll_bg.png
scrollbtn=scroll_btn.png
scrollthumb=scroll_thumb.png
laback=141414
latext=8C8C8C
laover=DCDCDC
lacurr=FFFFFF
ladivider=5A5A5A
lafocus=323232
labtnimgs=address_btns.png
tabback=101010
tabtext=8C8C8C
tabhot=CCCCCC
tabactive=FFFFFF
tabimgs=tabs.png
tabbtnimgs=tab_btns.png
lfolderback=141414
lfoldertext=C0C0C0
lselinfotext=E6E6E6
lfileback=141414
lfiletext=A0A0A0
ftplogback=101010
ftplogtext=C0C0C0
tbheight=51
tbtext=C0C0C0
tbbackimg=toolbar_bg.png
tbtopoffset=4
tbbtnwidth=32
tbbtnheight=32
vbback=141414
vbthumb=vertthumb.png
vbbtnimgs=vb_btns.png
vbbtnoverimgs=vb_btns_over.png
vbwfimgunset=wf_unset.png
vbwfimgover=wf_over.png
vbwfimgset=wf_set.png
bbdividerimg=bb_divider.png
bbbackimg=bb_back.png
bbtext=B4B4B4
bbkeytext=6E9FF0
bbover=FFFFFF
)";

} // namespace

int main(int argc, char **argv)
{
    // The application object is made first, before the argument count is checked.
    QGuiApplication App(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: kv_skingen <output folder>\n");
        // Wrong usage exits with 2, which keeps it apart from the exit code 1 used for file
        // errors.
        return 2;
    }
    // Out must be set before any Save call, because each output path is built from it.
    Out = QString::fromLocal8Bit(argv[1]);
    if (!QDir().mkpath(Out)) {
        std::fprintf(stderr, "cannot create %s\n", argv[1]);
        return 1;
    }
    bool Ok = true;
    // Each file name is paired with the function that draws it. Names such as scroll_bg.png and
    // vb_btns.png match the values Conf gives for keys such as scrollbg and vbbtnimgs, so a name
    // changed here must be changed there too.
    const std::pair<const char *, std::function<QImage()>> Pictures[] = {
        {"scroll_bg.png", ScrollTrack},
        {"scroll_btn.png", ScrollButtons},
        {"scroll_thumb.png", ScrollThumb},
        {"tabs.png", Tabs},
        {"tab_btns.png", TabButtons},
        {"address_btns.png", AddressButtons},
        {"toolbar_bg.png", ToolbarBack},
        {"bb_back.png", ButtonBarBack},
        {"bb_divider.png", ButtonBarDivider},
        {"vertthumb.png", VertThumb},
        {"vb_btns.png", [] { return VertButtons(Ink); }},
        {"vb_btns_over.png", [] { return VertButtons(InkHot); }},
        {"wf_unset.png", [] { return WorkFolders(QColor("#5a5a5a"), false); }},
        {"wf_over.png", [] { return WorkFolders(InkHot, false); }},
        {"wf_set.png", [] { return WorkFolders(Accent, true); }},
        {"tb_noimage.png", NoImage},
    };
    // The user toolbar's pictures, named "tb_" and the command in lower case.
    for (const char *Name :
         {"back",          "forward",      "gotoparent",    "refresh",      "favorites",     "foldertree",
          "goto",          "gotodesktop",  "gotodocuments", "gotopictures", "gotomusic",     "gotovideos",
          "gotodownloads", "copyto",       "moveto",        "recyclebin",   "newfolder",     "view",
          "edit",          "addtoarchive", "extract",       "commandline",  "ftpsitemanager"})
        Ok =
            Save(ToolIcon(QString::fromLatin1(Name)), QStringLiteral("tb_%1.png").arg(QLatin1String(Name))) &&
            Ok;
    for (const auto &[Name, Draw] : Pictures)
        Ok = Save(Draw(), QString::fromLatin1(Name)) && Ok;
    // Truncate drops anything left over from an older, longer conf.ini. Conf is written up to its
    // terminating zero.
    QFile Ini(Out + "/conf.ini");
    if (!Ini.open(QIODevice::WriteOnly | QIODevice::Truncate) || Ini.write(Conf) < 0) {
        std::fprintf(stderr, "cannot write conf.ini\n");
        return 1;
    }
    // conf.ini is written even when a picture failed. The failure still shows as exit code 1.
    return Ok ? 0 : 1;
}
