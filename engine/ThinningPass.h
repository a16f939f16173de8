#pragma once

#include "BinaryGrid.h"
#include "MarkGrid.h"

#include <cstdint>
#include <vector>

namespace skel {

// One pass of the given kind (1 or 2) over every cell: marks the cells it selects, then removes
// them. Every decision reads the grid as it stood before the pass. Returns how many cells it
// selected.
std::int64_t ThinningPass(BinaryGrid& grid, MarkGrid& marks, int kind);

// Alternates passes of kind 1 and 2 until one selects nothing, with the same result as calling
// ThinningPass that way, but visiting only the words next to earlier changes. Returns the count
// of every pass, the final 0 included.
std::vector<std::int64_t> ThinUntilStable(BinaryGrid& grid, MarkGrid& marks);

} // namespace skel
