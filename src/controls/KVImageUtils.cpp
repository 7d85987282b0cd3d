#include "controls/KVImageUtils.h"

#include <QWidget>

namespace {

// The formulas work on straight (not premultiplied) channels.
void EnsureStraight(QImage &Image)
{
    const QImage::Format Fmt = Image.format();
    if (Fmt == QImage::Format_ARGB32 || Fmt == QImage::Format_RGB32) return;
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
    const QImage Copy = Image;
    const int W = Copy.width(), H = Copy.height();
    QImage Out(H, W, Copy.format());
    for (int Y = 0; Y < H; ++Y) {
        const QRgb *Src = reinterpret_cast<const QRgb *>(Copy.constScanLine(Y));
        const int Col = How == TTurn::Clockwise ? H - 1 - Y : Y;
        for (int X = 0; X < W; ++X)
            Row(Out, X)[Col] = Src[X];
    }
    Image = Out;
}

} // namespace

void BlendImage(QImage &Bitmap, QRgb Color)
{
    if (Bitmap.isNull()) return;
    EnsureStraight(Bitmap);
    const int CR = 4 * qRed(Color) / 10, CG = 4 * qGreen(Color) / 10, CB = 4 * qBlue(Color) / 10;
    for (int Y = 0; Y < Bitmap.height(); ++Y) {
        QRgb *P = Row(Bitmap, Y);
        for (int X = 0; X < Bitmap.width(); ++X) {
            const QRgb V = P[X];
            P[X] = qRgba((CR + 6 * qRed(V) / 10) & 0xFF, (CG + 6 * qGreen(V) / 10) & 0xFF,
                         (CB + 6 * qBlue(V) / 10) & 0xFF, qAlpha(V));
        }
    }
}

void BlendImage(QImage &Image, const QColor &Color, int Intensity)
{
    if (Image.isNull()) return;
    EnsureStraight(Image);
    Intensity = qBound(0, Intensity, 255);
    const int Keep = 255 - Intensity;
    const int CR = Color.red() * Intensity, CG = Color.green() * Intensity, CB = Color.blue() * Intensity;
    for (int Y = 0; Y < Image.height(); ++Y) {
        QRgb *P = Row(Image, Y);
        for (int X = 0; X < Image.width(); ++X) {
            const QRgb V = P[X];
            P[X] = qRgba((qRed(V) * Keep + CR) / 255, (qGreen(V) * Keep + CG) / 255,
                         (qBlue(V) * Keep + CB) / 255, qAlpha(V));
        }
    }
}

void HalfTransparentImage(QImage &Image)
{
    if (Image.isNull()) return;
    // Without an alpha channel there is nothing to halve; give it one (opaque) so the fade shows.
    Image.convertTo(QImage::Format_ARGB32);
    for (int Y = 0; Y < Image.height(); ++Y) {
        QRgb *P = Row(Image, Y);
        for (int X = 0; X < Image.width(); ++X)
            P[X] = (P[X] & 0x00FFFFFFu) | ((qAlpha(P[X]) >> 1) << 24);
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
    const qsizetype Bytes = qsizetype(Image.width()) * 4;
    for (int Y = 0; Y < Image.height() / 2; ++Y) {
        uchar *A = Image.scanLine(Y);
        uchar *B = Image.scanLine(Image.height() - 1 - Y);
        std::swap_ranges(A, A + Bytes, B);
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
    const qreal Ratio = Widget->devicePixelRatioF();
    const QSize Pixels = (QSizeF(Widget->size()) * Ratio).toSize();
    if (Buffer.size() != Pixels || Buffer.devicePixelRatio() != Ratio || Buffer.format() != Format) {
        Buffer = QImage(Pixels, Format);
        Buffer.setDevicePixelRatio(Ratio);
    }
    return !Buffer.isNull();
}
