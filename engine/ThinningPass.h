#pragma once

#include "BinaryGrid.h"
#include "MarkGrid.h"

#include <cstdint>

namespace skel {

// One pass of the given kind (1 or 2) over every cell: marks the cells it selects, then removes
// them. Every decision reads the grid as it stood before the pass. Returns how many cells it
// selected.
std::int64_t ThinningPass(BinaryGrid& grid, MarkGrid& marks, int kind);

} // namespace skel
