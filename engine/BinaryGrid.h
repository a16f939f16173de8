#pragma once

#include "BitGrid.h"

namespace skel {

// The working picture: 1 where a cell is foreground.
class BinaryGrid : public BitGrid {
public:
    using BitGrid::BitGrid;
};

} // namespace skel
