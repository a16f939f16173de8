#pragma once

#include "BinaryGrid.h"
#include "PixelSurface.h"

namespace skel {

// Reads every pixel of source once; exactly white (0xFFFFFF) becomes foreground.
BinaryGrid BuildGrid(const PixelSource& source);

// Writes every row of the target once: red where a cell is foreground, black elsewhere.
// The target must already be the grid's size.
void DrawGrid(const BinaryGrid& grid, PixelTarget& target);

} // namespace skel
