#pragma once

#include <QColor>
#include <cstdint>

// 0x00BBGGRR, the layout callers store and compare colours in.
using TColor = std::uint32_t;

inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clRed = 0x0000FF;
inline constexpr TColor clWhite = 0xFFFFFF;

// QRgb is 0xAARRGGBB; alpha is dropped because our bitmaps are opaque.
constexpr TColor ColorFromRgb(QRgb rgb) {
    return ((rgb & 0xFFu) << 16) | (rgb & 0xFF00u) | ((rgb >> 16) & 0xFFu);
}
constexpr QRgb RgbFromColor(TColor color) {
    return 0xFF000000u | ((color & 0xFFu) << 16) | (color & 0xFF00u) | ((color >> 16) & 0xFFu);
}
