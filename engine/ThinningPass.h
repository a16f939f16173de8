#pragma once

#include "BinaryGrid.h"
#include "MarkGrid.h"

#include <cstdint>

namespace skel {

// One pass of the given kind (1 or 2) over every cell: marks the cells it selects, then removes
// them. Every decision reads the grid as it stood before the pass. Returns how many cells it
// selected.
std::int64_t ThinningPass(BinaryGrid& grid, MarkGrid& marks, int kind);

// How many cells thinning would still remove from `grid`: 0 when a pass of either kind selects
// nothing, as after ThinUntilStable, which stops at the first such pass; else what the pass
// that selects fewer would. A mask with cells to remove is not yet a skeleton.
std::int64_t CellsThinningWouldRemove(const BinaryGrid& grid);

} // namespace skel
