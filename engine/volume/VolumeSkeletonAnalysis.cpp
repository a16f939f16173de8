#include "VolumeSkeletonAnalysis.h"

#include "VolumePruning.h"

#include <utility>

namespace skel {

VolumeSkeletonAnalysis AnalyzeVolumeSkeleton(const BitVolume& skeleton, VoxelSpacing spacing,
                                             double pruneLength) {
    BitVolume kept = pruneLength > 0 ? PruneVolumeSpurs(skeleton, pruneLength, spacing) : skeleton;
    VolumeSkeletonGraph graph = BuildVolumeSkeletonGraph(kept, spacing);
    return {std::move(kept), std::move(graph)};
}

} // namespace skel
