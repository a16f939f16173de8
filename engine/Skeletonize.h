#pragma once

#include "PixelSurface.h"

namespace skel {

// Sizes target to source and draws into it, in red on black, what remains of source's exactly
// white pixels after thinning them towards lines one pixel wide.
void Skeletonize(const PixelSource& source, PixelTarget& target);

} // namespace skel
