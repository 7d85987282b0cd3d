#pragma once
// Colour arithmetic of the file list's drawing: mixes and the lightness steps of the hue,
// lightness and saturation model on the 0..240 scale the colour files were tuned with.
// Colours are plain 24-bit values, red in the low byte; resolve system colours first.

#include "panes/filelist/KVFileList.h"

#include <QColor>

namespace Kvfilelistview {

// Per channel A * F + B * (1 - F) in single precision, cut toward zero.
TKVColor KVMixColor(TKVColor A, TKVColor B, float F);

void KVColorToHLS(TKVColor Color, int &Hue, int &Lightness, int &Saturation);
TKVColor KVColorFromHLS(int Hue, int Lightness, int Saturation);
// Lightness raised or lowered by N (kept within 0..240).
TKVColor KVLighterColor(TKVColor Color, int N);
TKVColor KVDarkerColor(TKVColor Color, int N);
// The two ends of a gradient from K with step N; Top is always the lighter one.
void KVLightnessPair(TKVColor K, int N, TKVColor &Top, TKVColor &Bottom);

inline QColor KVRgbToQColor(TKVColor C)
{
    return QColor(int(C & 0xFF), int((C >> 8) & 0xFF), int((C >> 16) & 0xFF));
}

} // namespace Kvfilelistview
