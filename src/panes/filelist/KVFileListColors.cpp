/*
 * Converts colours packed as 24-bit values (red in the low byte, then green, then blue) to and
 * from integer hue, lightness and saturation, each on a 0..240 scale. It also mixes two colours.
 * KVLighterColor and KVDarkerColor go to that model and back, changing only the lightness, and
 * KVLightnessPair uses them to choose which end of a pair is the given colour.
 */
#include "panes/filelist/KVFileListColors.h"

#include <algorithm>

namespace Kvfilelistview {

namespace {
constexpr int HLSMax = 240;
constexpr int RGBMax = 255;
// The hue given to greys, where hue has no meaning; KVColorFromHLS ignores the hue whenever
// saturation is 0.
constexpr int Undefined = HLSMax * 2 / 3;

inline int R(TKVColor C)
{
    return int(C & 0xFF);
}
inline int G(TKVColor C)
{
    return int((C >> 8) & 0xFF);
}
inline int B(TKVColor C)
{
    return int((C >> 16) & 0xFF);
}
inline TKVColor Rgb(int r, int g, int b)
{
    // Each channel is clamped to 0..255 before it is packed, so a rounding overshoot cannot carry
    // into the next byte.
    return TKVColor(std::clamp(r, 0, 255)) | (TKVColor(std::clamp(g, 0, 255)) << 8) |
           (TKVColor(std::clamp(b, 0, 255)) << 16);
}

int HueToRGB(int N1, int N2, int Hue)
{
    if (Hue < 0) Hue += HLSMax;
    if (Hue > HLSMax) Hue -= HLSMax;
    // A ramp over the circle: it rises from N1 to N2 over the first sixth (40), stays at N2 up to
    // half (120), falls back by two thirds (160), then stays at N1; adding 20 rounds the division
    // by 40 to nearest.
    if (Hue < HLSMax / 6) return N1 + ((N2 - N1) * Hue + HLSMax / 12) / (HLSMax / 6);
    if (Hue < HLSMax / 2) return N2;
    if (Hue < HLSMax * 2 / 3) return N1 + ((N2 - N1) * (HLSMax * 2 / 3 - Hue) + HLSMax / 12) / (HLSMax / 6);
    return N1;
}
} // namespace

TKVColor KVMixColor(TKVColor A, TKVColor B_, float F)
{
    // F = 1 gives A, F = 0 gives B; with F = 0.25, channels 200 and 100 give 50 + 75 = 125.
    auto ch = [F](int a, int b) { return int(float(a) * F + float(b) * (1.0f - F)); };
    return Rgb(ch(R(A), R(B_)), ch(G(A), G(B_)), ch(B(A), B(B_)));
}

void KVColorToHLS(TKVColor Color, int &Hue, int &Lightness, int &Saturation)
{
    const int r = R(Color), g = G(Color), b = B(Color);
    const int cMax = std::max({r, g, b});
    const int cMin = std::min({r, g, b});
    // The mean of the largest and smallest channel, rescaled from 0..510 and rounded; pure red
    // (255, 0, 0) gives 61455 / 510 = 120.
    Lightness = ((cMax + cMin) * HLSMax + RGBMax) / (2 * RGBMax);
    if (cMax == cMin) {
        Saturation = 0;
        Hue = Undefined;
        return;
    }
    if (Lightness <= HLSMax / 2)
        Saturation = ((cMax - cMin) * HLSMax + (cMax + cMin) / 2) / (cMax + cMin);
    else
        Saturation = ((cMax - cMin) * HLSMax + (2 * RGBMax - cMax - cMin) / 2) / (2 * RGBMax - cMax - cMin);
    const int d = cMax - cMin;
    const int rd = ((cMax - r) * (HLSMax / 6) + d / 2) / d;
    const int gd = ((cMax - g) * (HLSMax / 6) + d / 2) / d;
    const int bd = ((cMax - b) * (HLSMax / 6) + d / 2) / d;
    // Each branch places the hue in the third of the circle of the largest channel; pure red gives
    // bd = gd = 40 and so hue 0, pure green 80 + 40 - 40 = 80.
    if (r == cMax)
        Hue = bd - gd;
    else if (g == cMax)
        Hue = HLSMax / 3 + rd - bd;
    else
        Hue = 2 * HLSMax / 3 + gd - rd;
    if (Hue < 0) Hue += HLSMax;
    if (Hue > HLSMax) Hue -= HLSMax;
}

TKVColor KVColorFromHLS(int Hue, int Lightness, int Saturation)
{
    if (Saturation == 0) {
        const int v = Lightness * RGBMax / HLSMax;
        return Rgb(v, v, v);
    }
    // Pure red (0, 120, 240) gives m2 = 240 and m1 = 0; red reads the ramp at hue 80 and gets 255,
    // green at 0 gets 0, blue at -80 (wrapped to 160) gets 0, so the colour comes back unchanged.
    const int m2 = Lightness <= HLSMax / 2
                       ? (Lightness * (HLSMax + Saturation) + HLSMax / 2) / HLSMax
                       : Lightness + Saturation - (Lightness * Saturation + HLSMax / 2) / HLSMax;
    const int m1 = 2 * Lightness - m2;
    const int r = (HueToRGB(m1, m2, Hue + HLSMax / 3) * RGBMax + HLSMax / 2) / HLSMax;
    const int g = (HueToRGB(m1, m2, Hue) * RGBMax + HLSMax / 2) / HLSMax;
    const int b = (HueToRGB(m1, m2, Hue - HLSMax / 3) * RGBMax + HLSMax / 2) / HLSMax;
    return Rgb(r, g, b);
}

TKVColor KVLighterColor(TKVColor Color, int N)
{
    int h, l, s;
    KVColorToHLS(Color, h, l, s);
    return KVColorFromHLS(h, std::min(HLSMax, l + N), s);
}

TKVColor KVDarkerColor(TKVColor Color, int N)
{
    int h, l, s;
    KVColorToHLS(Color, h, l, s);
    return KVColorFromHLS(h, std::max(0, l - N), s);
}

void KVLightnessPair(TKVColor K, int N, TKVColor &Top, TKVColor &Bottom)
{
    int h, l, s;
    KVColorToHLS(K, h, l, s);
    // A colour darker than the step is brightened for Top and kept as Bottom; otherwise it is kept
    // as Top and darkened for Bottom; lightness 30 with N = 40 gives a Top of lightness 70.
    if (l < N) {
        Top = KVLighterColor(K, N);
        Bottom = K;
    } else {
        Top = K;
        Bottom = KVDarkerColor(K, N);
    }
}

} // namespace Kvfilelistview
