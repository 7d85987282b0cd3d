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

// The colour Amount (0 to 1) of the way from From to To; plain looks derive their shades this way
// from a control's colour and its text colour, so they read on light and dark palettes alike.
QColor KVShadeBetween(const QColor &From, const QColor &To, qreal Amount);

class QWidget;
// Makes Buffer an off-screen picture of Widget's area at the widget's device pixel ratio (so a
// painter on it works in the widget's own coordinates and text stays sharp on scaled screens);
// keeps it when it already fits. False when the widget has no area.
bool KVFitBuffer(QImage &Buffer, const QWidget *Widget, QImage::Format Format);
