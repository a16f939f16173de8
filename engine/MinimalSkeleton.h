#pragma once

#include "BinaryGrid.h"

#include <vector>

namespace skel {

// Drops the cells of a skeleton that no 8-connection needs, so that every remaining cell with
// two neighbours lies on a line and only true branchings have three or more. Cells with one
// neighbour, connections and holes are kept. Thinning leaves staircases two cells thick, on
// which counting neighbours would find junctions all along a diagonal line.
void MakeMinimal(BinaryGrid& skeleton);

// The same for a minimal skeleton from which cells were then cleared, one flag per row telling
// where: only cells next to those can have become removable, so only their rows are looked at.
void MakeMinimalAfterClearing(BinaryGrid& skeleton, const std::vector<bool>& clearedRows);

} // namespace skel
