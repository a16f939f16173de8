#pragma once

#include "BitGrid.h"

namespace skel {

// 1 where a thinning pass has selected the cell for removal. Marks are never cleared, so once a
// pass has removed its cells the marks cover exactly the cells removed so far.
class MarkGrid : public BitGrid {
public:
    using BitGrid::BitGrid;
};

} // namespace skel
