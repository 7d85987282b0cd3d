#pragma once
// Small pixel helpers the drawn controls use to tint, fade, turn and flip their pictures.
// Pictures are QImage in Format_ARGB32 (straight alpha; bytes blue, green, red, alpha in memory)
// or Format_RGB32 for pictures without alpha; any other format is converted to one of those first.

#include <QColor>
#include <QImage>

// 32-bit bitmap form: every colour channel moves 40 % towards the colour (0xAARRGGBB); alpha stays.
void BlendImage(QImage &Bitmap, QRgb Color);
// Picture form: every channel is mixed towards the colour by Intensity/255 (0 to 255); alpha stays.
void BlendImage(QImage &Image, const QColor &Color, int Intensity);
// Halves every alpha value; a picture without alpha is given an opaque alpha channel first.
void HalfTransparentImage(QImage &Image);
// A quarter turn clockwise, in place.
void RotatePng90(QImage &Image);
// A mirror over the main diagonal (a transpose), in place: a counter-clockwise turn for pictures
// symmetric about their vertical axis, such as arrows.
void RotatePng90L(QImage &Image);
// Upside down (rows reversed), in place.
void FlipVertImage(QImage &Image);
