#pragma once

#include "PixelSurface.h"

#include <QColor>

// 0x00BBGGRR, the layout callers store and compare colours in: the engine's.
using TColor = skel::Rgb;

inline constexpr TColor clBlack = skel::kBlack;
inline constexpr TColor clRed = skel::kRed;
inline constexpr TColor clWhite = skel::kWhite;

// QRgb is 0xAARRGGBB; alpha is dropped because our bitmaps are opaque.
constexpr TColor ColorFromRgb(QRgb rgb) {
    return ((rgb & 0xFFu) << 16) | (rgb & 0xFF00u) | ((rgb >> 16) & 0xFFu);
}
constexpr QRgb RgbFromColor(TColor color) {
    return 0xFF000000u | ((color & 0xFFu) << 16) | (color & 0xFF00u) | ((color >> 16) & 0xFFu);
}
