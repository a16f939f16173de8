#pragma once

#include "BitVolume.h"
#include "VolumeSkeletonGraph.h"

namespace skel {

struct VolumeSkeletonAnalysis {
    BitVolume skeleton; // pruned if asked to
    VolumeSkeletonGraph graph;
};

// Analyses a thinned volume under the spacing, first pruning spurs shorter than pruneLength (in
// the spacing's unit) if it is above 0.
VolumeSkeletonAnalysis AnalyzeVolumeSkeleton(const BitVolume& skeleton, VoxelSpacing spacing = {},
                                             double pruneLength = 0);

} // namespace skel
