/*
 * Pixel helpers that change a QImage in place. Each first converts the picture to a straight
 * 32-bit format and then rewrites it row by row through a pointer to 32-bit pixels. Both turns
 * share one loop that copies every source pixel into a new image with width and height swapped.
 * KVFitBuffer sizes an off-screen buffer to a widget.
 */
#include "controls/KVImageUtils.h"

#include <QWidget>

namespace {

// The formulas work on straight (not premultiplied) channels.
void EnsureStraight(QImage &Image)
{
    const QImage::Format fmt = Image.format();
    if (fmt == QImage::Format_ARGB32 || fmt == QImage::Format_RGB32) return;
    // Premultiplied and other formats become ARGB32 when they have alpha, or RGB32 when they do
    // not. Both use 4 bytes a pixel, which Row and FlipVertImage rely on.
    Image.convertTo(Image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
}

inline QRgb *Row(QImage &Image, int Y)
{
    return reinterpret_cast<QRgb *>(Image.scanLine(Y));
}

enum class TTurn { Clockwise, Transpose };

void Turn(QImage &Image, TTurn How)
{
    if (Image.isNull()) return;
    EnsureStraight(Image);
    const QImage copy = Image;
    const int w = copy.width(), h = copy.height();
    QImage out(h, w, copy.format());
    for (int y = 0; y < h; ++y) {
        const QRgb *src = reinterpret_cast<const QRgb *>(copy.constScanLine(y));
        // Turning clockwise, source row y becomes output column h-1-y, so the top row ends up at
        // the right edge. For a transpose it becomes column y.
        const int col = How == TTurn::Clockwise ? h - 1 - y : y;
        for (int x = 0; x < w; ++x)
            Row(out, x)[col] = src[x];
    }
    Image = out;
}

} // namespace

void BlendImage(QImage &Bitmap, QRgb Color)
{
    if (Bitmap.isNull()) return;
    EnsureStraight(Bitmap);
    // Example: a channel of 200 moved towards 0 gives 0 + 120 = 120, and towards 255 gives 102 +
    // 120 = 222. The sum never exceeds 255.
    const int cr = 4 * qRed(Color) / 10, cg = 4 * qGreen(Color) / 10, cb = 4 * qBlue(Color) / 10;
    for (int y = 0; y < Bitmap.height(); ++y) {
        QRgb *p = Row(Bitmap, y);
        for (int x = 0; x < Bitmap.width(); ++x) {
            const QRgb v = p[x];
            p[x] = qRgba((cr + 6 * qRed(v) / 10) & 0xFF, (cg + 6 * qGreen(v) / 10) & 0xFF,
                         (cb + 6 * qBlue(v) / 10) & 0xFF, qAlpha(v));
        }
    }
}

void BlendImage(QImage &Image, const QColor &Color, int Intensity)
{
    if (Image.isNull()) return;
    EnsureStraight(Image);
    Intensity = qBound(0, Intensity, 255);
    const int keep = 255 - Intensity;
    const int cr = Color.red() * Intensity, cg = Color.green() * Intensity, cb = Color.blue() * Intensity;
    for (int y = 0; y < Image.height(); ++y) {
        QRgb *p = Row(Image, y);
        for (int x = 0; x < Image.width(); ++x) {
            const QRgb v = p[x];
            // Example: red 200 moved towards black at Intensity 128 gives 200*127/255 = 99.
            p[x] = qRgba((qRed(v) * keep + cr) / 255, (qGreen(v) * keep + cg) / 255,
                         (qBlue(v) * keep + cb) / 255, qAlpha(v));
        }
    }
}

void HalfTransparentImage(QImage &Image)
{
    if (Image.isNull()) return;
    // Without an alpha channel there is nothing to halve; give it one (opaque) so the fade shows.
    Image.convertTo(QImage::Format_ARGB32);
    for (int y = 0; y < Image.height(); ++y) {
        QRgb *p = Row(Image, y);
        for (int x = 0; x < Image.width(); ++x)
            p[x] = (p[x] & 0x00FFFFFFu) | ((qAlpha(p[x]) >> 1) << 24);
    }
}

void RotatePng90(QImage &Image)
{
    Turn(Image, TTurn::Clockwise);
}

void RotatePng90L(QImage &Image)
{
    Turn(Image, TTurn::Transpose);
}

void FlipVertImage(QImage &Image)
{
    if (Image.height() <= 1) return;
    EnsureStraight(Image);
    const qsizetype bytes = qsizetype(Image.width()) * 4;
    // With an odd height the middle row stays where it is.
    for (int y = 0; y < Image.height() / 2; ++y) {
        uchar *a = Image.scanLine(y);
        uchar *b = Image.scanLine(Image.height() - 1 - y);
        std::swap_ranges(a, a + bytes, b);
    }
}

QColor KVShadeBetween(const QColor &From, const QColor &To, qreal Amount)
{
    return QColor::fromRgbF(From.redF() + (To.redF() - From.redF()) * Amount,
                            From.greenF() + (To.greenF() - From.greenF()) * Amount,
                            From.blueF() + (To.blueF() - From.blueF()) * Amount);
}

bool KVFitBuffer(QImage &Buffer, const QWidget *Widget, QImage::Format Format)
{
    const qreal ratio = Widget->devicePixelRatioF();
    const QSize pixels = (QSizeF(Widget->size()) * ratio).toSize();
    // The buffer is re-created on any change of size, ratio or format: 100x40 at ratio 1.5 needs
    // 150x60 pixels. A new buffer's content is undefined.
    if (Buffer.size() != pixels || Buffer.devicePixelRatio() != ratio || Buffer.format() != Format) {
        Buffer = QImage(pixels, Format);
        Buffer.setDevicePixelRatio(ratio);
    }
    return !Buffer.isNull();
}
