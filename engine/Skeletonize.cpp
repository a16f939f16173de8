#include "Skeletonize.h"

#include "GridConversion.h"
#include "ThinUntilStable.h"

namespace skel {

void Skeletonize(const PixelSource& source, PixelTarget& target) {
    const int width = source.width();
    const int height = source.height();
    target.resize(width, height);
    if (width <= 0 || height <= 0)
        return;
    BinaryGrid grid = BuildGrid(source);
    ThinUntilStable(grid);
    DrawGrid(grid, target);
}

} // namespace skel
