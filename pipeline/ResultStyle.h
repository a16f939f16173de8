#pragma once

#include "BinaryGrid.h"
#include "core/TColor.h"

#include <QRgb>

// How a skeleton is drawn into its result.
enum class ResultStyle {
    Red,     // red on black, as the window draws it
    Mask,    // white on black, one bit per pixel
    Overlay, // red over the source picture
};

// The colours of the red style, the engine's in Qt's layout: the skeleton's, and everything
// else's.
inline constexpr QRgb kSkeletonRed = RgbFromColor(clRed);
inline constexpr QRgb kBackgroundBlack = RgbFromColor(clBlack);

// Row y of the red style, drawn as the engine draws it, for writers that take a row at a time.
void DrawRedRow(const skel::BinaryGrid& skeleton, int y, QRgb* pixels);
// The same from the `width` cells of any row packed as the grid's are.
void DrawRedCells(const skel::BitGrid::Word* cells, int width, QRgb* pixels);

// Row y of the mask style: 1 bit per pixel, leftmost in the highest bit,
// 1 for white; the `bytes` of the line past the pixels' are zeroed.
void DrawMaskRow(const skel::BinaryGrid& skeleton, int y, uchar* line, qsizetype bytes);
void DrawMaskCells(const skel::BitGrid::Word* cells, int width, uchar* line, qsizetype bytes);

// The resolution every result carries: 96 dpi.
inline constexpr int kResultDotsPerMetre = 3780;
