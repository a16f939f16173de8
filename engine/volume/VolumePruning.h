#pragma once

#include "BitVolume.h"
#include "VolumeSkeletonGraph.h"

namespace skel {

// Removes spurs from a thinned volume as PruneSpurs does from a picture, lengths in the
// spacing's unit: again and again, every branch shorter than minLength from an end point to a
// junction goes, and a junction left with two branches joins them into one. Where every branch
// at a junction is such a spur, the two longest stay. A junction that lost a spur then loses the
// voxels that only the spur needed, one at a time while each removal keeps every connection,
// tunnel and cavity, so no stub is left. Returns the pruned skeleton.
BitVolume PruneVolumeSpurs(const BitVolume& skeleton, double minLength, VoxelSpacing spacing = {});

} // namespace skel
