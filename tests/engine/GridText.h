#pragma once

#include "BinaryGrid.h"
#include "ReferenceThinning.h"

#include <string>
#include <vector>

namespace skel::testing {

// Pictures written as rows of text: '#' foreground, anything else background.
using GridText = std::vector<std::string>;

// The shape placed inside a background border of the given width.
BinaryGrid GridFromText(const GridText& rows, int border);
// Rows of the grid cropped to the smallest box around its foreground; empty when it has none.
GridText ShapeText(const BinaryGrid& grid);

reference::Grid ToReference(const BinaryGrid& grid);
BinaryGrid FromReference(const reference::Grid& grid);

} // namespace skel::testing
