#include "core/formMessage.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

namespace {
constexpr int KLayoutBox = 500;

QFont toastFont(const QFont &FormFont)
{
    QFont f = FormFont;
    f.setBold(true);
    return f;
}

// The text's extent inside the 500 x 500 layout box; long lines wrap there.
QRectF measure(const QFont &Font, const QString &Text)
{
    return QFontMetricsF(Font).boundingRect(QRectF(0, 0, KLayoutBox, KLayoutBox), Qt::TextWordWrap, Text);
}
} // namespace

QSize KVToastSize(const QSizeF &Measured)
{
    return QSize(std::max(int(Measured.width()) + 40, 100), std::max(int(Measured.height()) + 40, 100));
}

TfMessage::TfMessage(QWidget *Parent)
    : QWidget(Parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                          Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus)
{
    setObjectName(QStringLiteral("fMessage"));
    setWindowTitle(QStringLiteral("Message"));
    // A layered window: per-pixel alpha, clicks fall through to the window below.
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_ShowWithoutActivating);
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(19);
    setFont(f);
    resize(1, 1);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(3000);
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
}

TfMessage::~TfMessage()
{
    if (fMessage == this) fMessage = nullptr;
}

void TfMessage::Execute(QWidget *Owner, const QString &Text, int Milliseconds)
{
    FFadeStep = 0;
    FFading = false;
    FText = Text;

    const QSize size = KVToastSize(measure(toastFont(font()), Text).size());
    // Screen coordinates of the owner, also when it is a control inside a window.
    QRect owner = Owner ? QRect(Owner->mapToGlobal(QPoint(0, 0)), Owner->size()) : QRect();
    setGeometry(owner.left() + (owner.width() - size.width()) / 2,
                owner.top() + (owner.height() - size.height()) / 2, size.width(), size.height());

    FBitmap = QImage(size, QImage::Format_ARGB32_Premultiplied);
    FBitmap.fill(Qt::transparent);

    Timer1->stop();
    Timer1->setInterval(Milliseconds);
    Timer1->start();

    show();
    UpdateWindow(true);
    raise();
}

void TfMessage::UpdateWindow(bool Redraw)
{
    if (Redraw) {
        FBitmap.fill(Qt::transparent);
        const int w = FBitmap.width();
        const int h = FBitmap.height();
        QPainter p(&FBitmap);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        // Rounded rectangle inset by 2 with corners of radius 10.
        QPainterPath path;
        path.addRoundedRect(QRectF(2, 2, w - 4, h - 4), 10, 10);
        p.fillPath(path, QColor(34, 34, 34, 187));

        const QFont f = toastFont(font());
        p.setFont(f);
        const QRectF m = measure(f, FText);
        const QPointF origin((w - 2 - m.width()) / 2 + 2, (h - 2 - m.height()) / 2 + 2);
        // The same wrap as the measurement, so a long line stays inside the toast.
        const QRectF box(origin, m.size());
        p.setPen(Qt::black);
        p.drawText(box, Qt::TextWordWrap, FText);
        p.setPen(Qt::white);
        p.drawText(box.translated(-1, -1), Qt::TextWordWrap, FText);
    }
    setWindowOpacity(Alpha() / 255.0);
    update();
}

void TfMessage::Timer1Timer()
{
    if (!FFading) {
        Timer1->stop();
        FFading = true;
        Timer1->setInterval(15);
        Timer1->start();
    } else if (FFadeStep == 5) {
        Timer1->stop();
        hide();
    } else {
        ++FFadeStep;
        UpdateWindow(true);
    }
}

void TfMessage::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(0, 0, FBitmap);
}

namespace Korvabine {
void ShowMessage(QWidget *Owner, const QString &Text, int Milliseconds)
{
    // Normally made at start-up; a caller that comes first gets one owned by its window.
    if (!fMessage && Owner)
        fMessage = new TfMessage(Owner->window()); // owned by that window; clears fMessage when it goes
    if (!fMessage) return;
    fMessage->Execute(Owner, Text, Milliseconds);
    if (Owner) Owner->setFocus();
}
} // namespace Korvabine
