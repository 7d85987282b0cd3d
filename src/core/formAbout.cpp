/*
 * Paints the about picture into an image and shows it as a frameless dialog that closes on a click
 * or on Escape. KVAboutPicture draws the card, title and emblem. FormShow adds the beta mark and
 * version line, then MakeAlphaBlend premultiplies the result into FPicture, which paintEvent
 * draws. Per-pixel translucency depends on KVDesktopComposites, which checks the platform name or
 * asks the X server whether a compositing manager owns the screen.
 */
#include "core/formAbout.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QScreen>

#include <xcb/xcb.h>

#include <cfenv>
#include <cmath>
#include <cstdlib>

namespace {
constexpr int KWidth = 460;
constexpr int KHeight = 280;

// Two panes of a file list side by side, the program's emblem.
void drawEmblem(QPainter &P, const QRectF &Box)
{
    // For the 160 by 120 box used below, the gap is 9.6 and each pane is 75.2 wide.
    const qreal gap = Box.width() * 0.06;
    const qreal w = (Box.width() - gap) / 2;
    for (int pane = 0; pane < 2; ++pane) {
        const QRectF r(Box.left() + pane * (w + gap), Box.top(), w, Box.height());
        QPainterPath frame;
        frame.addRoundedRect(r, 8, 8);
        QLinearGradient fill(r.topLeft(), r.bottomLeft());
        fill.setColorAt(0, pane == 0 ? QColor(92, 170, 255) : QColor(255, 176, 72));
        fill.setColorAt(1, pane == 0 ? QColor(36, 104, 200) : QColor(224, 112, 24));
        P.fillPath(frame, fill);
        P.setPen(QPen(QColor(255, 255, 255, 200), 1.2));
        P.drawPath(frame);
        // Rows of the list: a small icon and a name bar each.
        const qreal rowH = r.height() / 7;
        for (int row = 1; row < 6; ++row) {
            const qreal y = r.top() + row * rowH + rowH * 0.25;
            P.fillRect(QRectF(r.left() + 8, y, rowH * 0.5, rowH * 0.5), QColor(255, 255, 255, 230));
            P.fillRect(QRectF(r.left() + 8 + rowH * 0.8, y + rowH * 0.1, r.width() * (row % 2 ? 0.55 : 0.4),
                              rowH * 0.3),
                       QColor(255, 255, 255, row == 2 ? 255 : 150));
        }
    }
    // The arrow of a copy from one pane to the other.
    QPainterPath arrow;
    // Centred on the box, the arrow spans from 22 left to 24 right of the centre, across the gap
    // between the panes.
    const qreal cy = Box.center().y();
    const qreal cx = Box.center().x();
    arrow.moveTo(cx - 22, cy - 6);
    arrow.lineTo(cx + 6, cy - 6);
    arrow.lineTo(cx + 6, cy - 16);
    arrow.lineTo(cx + 24, cy);
    arrow.lineTo(cx + 6, cy + 16);
    arrow.lineTo(cx + 6, cy + 6);
    arrow.lineTo(cx - 22, cy + 6);
    arrow.closeSubpath();
    P.fillPath(arrow, QColor(255, 255, 255));
    P.setPen(QPen(QColor(40, 40, 40, 160), 1));
    P.drawPath(arrow);
}
} // namespace

QImage KVAboutPicture()
{
    QImage img(KWidth, KHeight, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);

    // A soft shadow around the card fades into full transparency at the picture's edge.
    for (int i = 10; i > 0; --i) {
        QPainterPath s;
        // Each pass adds a rectangle one pixel larger on every side with alpha 10, so the middle
        // gets ten layers; at i 10 it spans 0 to 460 across and 2 to 280 down, the picture's
        // edges.
        s.addRoundedRect(QRectF(10 - i, 12 - i, KWidth - 20 + 2 * i, KHeight - 22 + 2 * i), 18 + i, 18 + i);
        p.fillPath(s, QColor(0, 0, 0, 10));
    }
    // The card is 440 by 256, inset 10 from the left, top and right and 14 from the bottom, inside
    // the shadow.
    const QRectF card(10, 10, KWidth - 20, KHeight - 24);
    QPainterPath body;
    body.addRoundedRect(card, 18, 18);
    QLinearGradient bg(card.topLeft(), card.bottomRight());
    bg.setColorAt(0, QColor(38, 44, 56));
    bg.setColorAt(1, QColor(18, 20, 26));
    p.fillPath(body, bg);
    QRadialGradient glow(QPointF(340, 120), 180);
    glow.setColorAt(0, QColor(80, 150, 255, 70));
    glow.setColorAt(1, QColor(80, 150, 255, 0));
    p.fillPath(body, glow);
    p.setPen(QPen(QColor(255, 255, 255, 40), 1));
    p.drawPath(body);

    // The name, above the version line; the red "64bit Beta" goes to its right.
    QFont name(QStringLiteral("Sans Serif"));
    name.setPixelSize(22);
    name.setBold(true);
    p.setFont(name);
    p.setPen(QColor(240, 244, 250));
    // The title's box ends at x 178, and FormShow places the beta mark at x 180.
    p.drawText(QRectF(45, 20, 133, 40), Qt::AlignLeft | Qt::AlignBottom, QStringLiteral("korvabine"));
    p.fillRect(QRectF(47, 70, 120, 2), QColor(92, 170, 255));

    drawEmblem(p, QRectF(260, 86, 160, 120));

    QFont small(QStringLiteral("Sans Serif"));
    small.setPixelSize(11);
    p.setFont(small);
    p.setPen(QColor(150, 156, 168));
    p.drawText(QRectF(47, 200, 200, 40), Qt::AlignLeft | Qt::AlignTop,
               QStringLiteral("Two panes for your files."));
    return img;
}

QImage MakeAlphaBlend(const QImage &Png)
{
    // Images without alpha are read as opaque RGB32 and given alpha 255 below.
    const QImage src =
        Png.convertToFormat(Png.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    QImage out(src.size(), QImage::Format_ARGB32_Premultiplied);
    const bool hasAlpha = Png.hasAlphaChannel();
    // The caller's rounding mode is saved and restored after the loop, since nearbyint rounds by
    // the current mode.
    const int old = std::fegetround();
    std::fesetround(FE_TONEAREST); // halves to even
    for (int y = 0; y < src.height(); ++y) {
        const QRgb *in = reinterpret_cast<const QRgb *>(src.constScanLine(y));
        QRgb *o = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 0; x < src.width(); ++x) {
            const int a = hasAlpha ? qAlpha(in[x]) : 255;
            if (a == 0) {
                // A zero alpha gives zero channels under premultiplication, so the pixel is
                // cleared outright.
                o[x] = 0;
                continue;
            }
            const float f = float(a) / 255.0f;
            // Premultiplies each channel: alpha 128 gives f of about 0.502, so red 200 becomes
            // 100.4, stored as 100.
            auto scale = [f](int v) { return int(std::nearbyint(float(v) * f)); };
            o[x] = qRgba(scale(qRed(in[x])), scale(qGreen(in[x])), scale(qBlue(in[x])), a);
        }
    }
    std::fesetround(old);
    return out;
}

TfAbout::TfAbout(QWidget *Owner) : TfAbout(Owner, Korvabine::KVDesktopComposites()) {}

TfAbout::TfAbout(QWidget *Owner, bool Translucent)
    : QDialog(Owner, Qt::Dialog | Qt::FramelessWindowHint), FTranslucent(Translucent)
{
    setObjectName(QStringLiteral("fAbout"));
    setWindowTitle(QStringLiteral("About"));
    // Per-pixel transparency: only the picture is the window.
    if (FTranslucent) setAttribute(Qt::WA_TranslucentBackground);
    // With delete-on-close the dialog frees itself once it closes, and the destructor then clears
    // fAbout.
    setAttribute(Qt::WA_DeleteOnClose);
    resize(464, 280);
}

TfAbout::~TfAbout()
{
    // Clears the shared pointer only when it still refers to this dialog, not a later one.
    if (fAbout == this) fAbout = nullptr;
}

void TfAbout::FormShow()
{
    QImage png = KVAboutPicture();
    {
        QPainter p(&png);
        p.setRenderHint(QPainter::TextAntialiasing);
        QFont beta(QStringLiteral("Tahoma"));
        beta.setPointSize(10);
        p.setFont(beta);
        p.setPen(QColor(220, 0, 0));
        // The baseline is 45 plus the ascent, so the top of the text sits at y 45.
        p.drawText(QPoint(180, 45 + QFontMetrics(beta).ascent()), QStringLiteral("64bit Beta"));
        QFont version(QStringLiteral("Tahoma"));
        version.setPointSize(8);
        p.setFont(version);
        p.setPen(QColor(190, 190, 190));
        p.drawText(
            QPoint(47, 85 + QFontMetrics(version).ascent()),
            QStringLiteral("ver %1 (%2)").arg(Korvabine::KVProgramVersion(), Korvabine::KVBuildStamp()));
    }
    setFixedSize(png.size());
    FPicture = MakeAlphaBlend(png);
    update();
}

void TfAbout::showEvent(QShowEvent *Event)
{
    FormShow();
    // Centres the dialog on the owner's top-level frame: a frame 1000 wide at left 100 puts the
    // dialog's left edge at 100 + (1000 - 460) / 2 = 370.
    if (QWidget *owner = parentWidget() ? parentWidget()->window() : nullptr) {
        const QRect o = owner->frameGeometry();
        move(o.left() + (o.width() - width()) / 2, o.top() + (o.height() - height()) / 2);
    }
    QDialog::showEvent(Event);
}

void TfAbout::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    if (FTranslucent) {
        // Source mode copies the premultiplied pixels, alpha included, so the transparent parts of
        // the picture show the desktop behind.
        p.setCompositionMode(QPainter::CompositionMode_Source);
    } else {
        // Without compositing, the window colour fills first and the picture is blended over it.
        p.fillRect(rect(), palette().color(QPalette::Window));
    }
    p.drawImage(0, 0, FPicture);
}

void TfAbout::mousePressEvent(QMouseEvent *)
{
    close();
}

void TfAbout::keyPressEvent(QKeyEvent *Event)
{
    // Escape closes; no other key does, Enter included.
    if (Event->key() == Qt::Key_Escape) close();
    // The event is accepted and the base handler is never called, so the key reaches neither
    // QDialog's own handling nor the owner.
    Event->accept();
}

namespace Korvabine {
bool KVDesktopComposites()
{
    const QString platform = QGuiApplication::platformName();
    if (platform.startsWith(QLatin1String("wayland"))) return true;
    if (platform != QLatin1String("xcb")) return false;
    auto *x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t *connection = x11 ? x11->connection() : nullptr;
    if (!connection) return false;
    // A compositing manager owns the selection "_NET_WM_CM_S<screen>" of the screen it serves.
    int screen = 0;
    const QByteArray display = qgetenv("DISPLAY");
    // The screen number follows the last dot after the colon: ":0.1" gives 1, while ":0" has no
    // such dot and keeps 0.
    if (const qsizetype dot = display.lastIndexOf('.'); dot > display.lastIndexOf(':'))
        screen = display.mid(dot + 1).toInt();
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(screen);
    // The only-if-exists flag is 1, so a name no client has created comes back as XCB_ATOM_NONE
    // instead of being made.
    xcb_intern_atom_reply_t *atom = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 1, uint16_t(name.size()), name.constData()), nullptr);
    if (!atom) return false;
    const xcb_atom_t selection = atom->atom;
    // xcb replies are allocated with malloc and must be released with free.
    std::free(atom);
    if (selection == XCB_ATOM_NONE) return false;
    xcb_get_selection_owner_reply_t *owner =
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selection), nullptr);
    if (!owner) return false;
    // A window owning the selection means a compositing manager is running.
    const bool composites = owner->owner != XCB_WINDOW_NONE;
    std::free(owner);
    return composites;
}

QString KVProgramVersion()
{
    return QStringLiteral("0.1.0.0");
}

QString KVBuildStamp()
{
    // __DATE__ is "Mmm dd yyyy", __TIME__ "hh:mm:ss".
    static const char kMonths[] = "JanFebMarAprMayJunJulAugSepOctNovDec";
    const QString date = QStringLiteral(__DATE__);
    const QString time = QStringLiteral(__TIME__);
    // The month is the index of its three letters divided by 3, plus 1: "Mar" at index 6 gives 3.
    const int month = int(QString::fromLatin1(kMonths).indexOf(date.left(3))) / 3 + 1;
    const int day = date.mid(4, 2).trimmed().toInt();
    // Produces year, month, day, hour and minute run together, with month and day padded to two
    // digits; a day of " 5" trims to 5 and prints as 05.
    return QStringLiteral("%1%2%3%4%5")
        .arg(date.mid(7, 4))
        .arg(month, 2, 10, QLatin1Char('0'))
        .arg(day, 2, 10, QLatin1Char('0'))
        .arg(time.left(2), time.mid(3, 2));
}

void ShowAbout(QWidget *Owner)
{
    fAbout = new TfAbout(Owner); // frees itself when it closes
    fAbout->exec();
}
} // namespace Korvabine
