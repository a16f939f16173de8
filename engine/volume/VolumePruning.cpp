#include "VolumePruning.h"

#include "SpurRounds.h"
#include "VolumeSteps.h"

#include <algorithm>
#include <array>
#include <bit>
#include <tuple>
#include <utility>
#include <vector>

namespace skel {
namespace {

// Whether removing the voxel at the centre of this neighbourhood keeps the Euler characteristic
// and leaves its neighbours one 26-connected piece: then every connection, tunnel and cavity
// stays.
bool Removable(voxel::Hood hood) {
    std::array<std::uint64_t, 27> plane;
    for (std::size_t k = 0; k < plane.size(); ++k)
        plane[k] = (hood >> k) & 1u;
    return (voxel::EulerInvariantLanes(plane) & 1u) != 0 && voxel::NeighboursConnected(hood, 13);
}

// The volume's side of pruning: the voxels cleared, the way across a junction and the trimming
// of a junction that lost spurs.
class VolumeSpurs {
public:
    VolumeSpurs(const BitVolume& skeleton, VoxelSpacing spacing)
        : pruned_(skeleton), steps_(spacing) {}

    static const std::vector<Voxel>& NodeCells(const VolumeSkeletonGraph& graph) {
        return graph.nodeVoxels;
    }
    static const std::vector<Voxel>& PathCells(const VolumeSkeletonGraph& graph) {
        return graph.pathVoxels;
    }

    void clear(Voxel voxel) { Clear(pruned_, voxel); }

    double across(Voxel a, Voxel b) const { return steps_.between(a, b); }

    // Clears the voxels of a junction that lost branches but those its remaining branches need
    // to stay joined: one at a time while each removal keeps every connection, tunnel and
    // cavity, those with the fewest neighbours first, then those with the fewest face
    // neighbours, so that a straight line through it stays straight. Each round clears, in the
    // node's order, every voxel that has the round's least rank when it is reached.
    void trim(const Voxel* voxels, std::uint32_t count, std::vector<Voxel> kept) {
        const auto before = [](Voxel a, Voxel b) {
            return std::tuple(a.z, a.y, a.x) < std::tuple(b.z, b.y, b.x);
        };
        std::sort(kept.begin(), kept.end(), before);
        constexpr voxel::Hood kFaces =
            (voxel::Hood{1} << voxel::BitOf(-1, 0, 0)) | (voxel::Hood{1} << voxel::BitOf(1, 0, 0)) |
            (voxel::Hood{1} << voxel::BitOf(0, -1, 0)) | (voxel::Hood{1} << voxel::BitOf(0, 1, 0)) |
            (voxel::Hood{1} << voxel::BitOf(0, 0, -1)) | (voxel::Hood{1} << voxel::BitOf(0, 0, 1));
        constexpr int kNoRank = INT32_MAX;
        const auto rankOf = [&](Voxel at) {
            if (!IsSet(pruned_, at) || std::binary_search(kept.begin(), kept.end(), at, before))
                return kNoRank;
            const voxel::Hood hood = HoodOf(pruned_, at);
            if (!Removable(hood))
                return kNoRank;
            const voxel::Hood around = hood & ~voxel::kCentre;
            return std::popcount(around) * 7 + std::popcount(around & kFaces);
        };
        for (;;) {
            int least = kNoRank;
            for (std::uint32_t i = 0; i < count; ++i)
                least = std::min(least, rankOf(voxels[i]));
            if (least == kNoRank)
                return;
            for (std::uint32_t i = 0; i < count; ++i)
                if (rankOf(voxels[i]) == least)
                    Clear(pruned_, voxels[i]);
        }
    }

    BitVolume result() { return std::move(pruned_); }

private:
    BitVolume pruned_;
    VoxelSteps steps_;
};

} // namespace

BitVolume PruneVolumeSpurs(const BitVolume& skeleton, double minLength, VoxelSpacing spacing) {
    VolumeSpurs volume(skeleton, spacing);
    SpurRounds<VolumeSpurs, VolumeSkeletonGraph, Voxel>(BuildVolumeSkeletonGraph(skeleton, spacing),
                                                        minLength)
        .run(volume);
    return volume.result();
}

} // namespace skel
