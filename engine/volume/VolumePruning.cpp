#include "VolumePruning.h"

#include "VolumeSteps.h"

#include <algorithm>
#include <array>
#include <bit>
#include <tuple>
#include <utility>
#include <vector>

namespace skel {
namespace {

constexpr std::uint32_t kNone = SkeletonPath::kNoNode;

// Whether removing the voxel at the centre of this neighbourhood keeps the Euler characteristic
// and leaves its neighbours one 26-connected piece: then every connection, tunnel and cavity
// stays.
bool Removable(voxel::Hood hood) {
    std::array<std::uint64_t, 27> plane;
    for (std::size_t k = 0; k < plane.size(); ++k)
        plane[k] = (hood >> k) & 1u;
    return (voxel::EulerInvariantLanes(plane) & 1u) != 0 && voxel::NeighboursConnected(hood, 13);
}

class VolumeSpurPruner {
public:
    VolumeSpurPruner(const BitVolume& skeleton, double minLength, VoxelSpacing spacing)
        : pruned_(skeleton), graph_(BuildVolumeSkeletonGraph(skeleton, spacing)), steps_(spacing),
          minLength_(minLength), ends_(graph_.nodes.size()), kept_(graph_.nodes.size()),
          shrunk_(graph_.nodes.size(), false), erased_(graph_.nodes.size(), false) {
        for (std::uint32_t id = 0; id < graph_.branches.size(); ++id) {
            const SkeletonPath& path = graph_.branches[id];
            branches_.push_back({path.from,
                                 path.to,
                                 graph_.pathVoxels[path.firstPixel],
                                 graph_.pathVoxels[path.firstPixel + path.pixelCount - 1],
                                 path.length,
                                 {id},
                                 {}});
            ends_[path.from].push_back(id);
            ends_[path.to].push_back(id);
        }
    }

    BitVolume prune() {
        std::vector<std::uint32_t> candidates(branches_.size());
        for (std::uint32_t id = 0; id < candidates.size(); ++id)
            candidates[id] = id;
        // Only branches at a node that changed in a round can be short spurs in the next.
        while (!candidates.empty()) {
            std::vector<Spur> spurs = shortSpurs(candidates);
            candidates.clear();
            removeRound(spurs, candidates);
        }
        for (std::uint32_t node = 0; node < graph_.nodes.size(); ++node)
            if (shrunk_[node] && !erased_[node])
                trim(node);
        return std::move(pruned_);
    }

private:
    // A branch as it is now: the original branches joined into it and the nodes it runs
    // through.
    struct Branch {
        std::uint32_t from, to;
        Voxel fromVoxel, toVoxel; // where it meets its end nodes
        double length;
        std::vector<std::uint32_t> originals;
        std::vector<std::uint32_t> throughNodes;
        bool alive = true;
    };

    struct Spur {
        std::uint32_t junction;
        std::uint32_t branch;
        double length;
    };

    std::size_t degree(std::uint32_t node) const { return ends_[node].size(); }

    // The junction end of a branch from an end point to a junction, or kNone.
    std::uint32_t spurJunction(const Branch& branch) const {
        const bool fromEnd = degree(branch.from) == 1, toEnd = degree(branch.to) == 1;
        if (fromEnd == toEnd)
            return kNone;
        return fromEnd ? branch.to : branch.from;
    }

    std::vector<Spur> shortSpurs(std::vector<std::uint32_t>& candidates) const {
        std::sort(candidates.begin(), candidates.end());
        candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
        std::vector<Spur> spurs;
        for (const std::uint32_t id : candidates) {
            const std::uint32_t junction = spurJunction(branches_[id]);
            if (branches_[id].alive && branches_[id].length < minLength_ && junction != kNone)
                spurs.push_back({junction, id, branches_[id].length});
        }
        return spurs;
    }

    // Removes the spurs and collects the branches that may have become spurs.
    void removeRound(std::vector<Spur>& spurs, std::vector<std::uint32_t>& changed) {
        // Longest first at each junction, so that where all must not go the first two stay.
        std::sort(spurs.begin(), spurs.end(), [](const Spur& a, const Spur& b) {
            return std::tuple(a.junction, -a.length, a.branch) <
                   std::tuple(b.junction, -b.length, b.branch);
        });
        const auto firstNew = static_cast<std::uint32_t>(branches_.size());
        std::vector<std::uint32_t> junctions;
        for (std::size_t first = 0; first < spurs.size();) {
            const std::uint32_t junction = spurs[first].junction;
            std::size_t last = first;
            while (last < spurs.size() && spurs[last].junction == junction)
                ++last;
            const bool allSpurs = last - first == degree(junction);
            for (std::size_t i = allSpurs ? first + 2 : first; i < last; ++i)
                erase(spurs[i].branch, junction);
            junctions.push_back(junction);
            first = last;
        }
        for (const std::uint32_t junction : junctions) {
            if (degree(junction) == 2)
                join(junction);
            // A junction left with one branch is now its end point.
            if (degree(junction) == 1)
                changed.push_back(ends_[junction][0]);
        }
        for (auto id = firstNew; id < branches_.size(); ++id)
            changed.push_back(id);
    }

    void clearVoxels(std::size_t first, std::size_t count, const std::vector<Voxel>& voxels) {
        for (std::size_t i = first; i < first + count; ++i)
            Clear(pruned_, voxels[i]);
    }

    void clearNode(std::uint32_t node) {
        erased_[node] = true;
        clearVoxels(graph_.nodes[node].firstPixel, graph_.nodes[node].pixelCount,
                    graph_.nodeVoxels);
    }

    void detach(std::uint32_t node, std::uint32_t branch) {
        std::vector<std::uint32_t>& ends = ends_[node];
        ends.erase(std::find(ends.begin(), ends.end(), branch));
    }

    // Clears a spur's voxels but those of the junction it hangs on.
    void erase(std::uint32_t id, std::uint32_t junction) {
        Branch& branch = branches_[id];
        branch.alive = false;
        const std::uint32_t end = branch.from == junction ? branch.to : branch.from;
        detach(junction, id);
        detach(end, id);
        shrunk_[junction] = true;
        clearNode(end);
        for (const std::uint32_t node : branch.throughNodes)
            clearNode(node);
        // An original path starts and ends on node voxels, cleared above if at all.
        for (const std::uint32_t original : branch.originals) {
            const SkeletonPath& path = graph_.branches[original];
            if (path.pixelCount > 2)
                clearVoxels(path.firstPixel + 1, path.pixelCount - 2, graph_.pathVoxels);
        }
    }

    // The cells where the branches still at a node meet it.
    std::vector<Voxel> attachments(std::uint32_t node) const {
        std::vector<Voxel> voxels;
        for (const std::uint32_t id : ends_[node]) {
            const Branch& branch = branches_[id];
            voxels.push_back(branch.from == node ? branch.fromVoxel : branch.toVoxel);
        }
        return voxels;
    }

    // The two branches left at a junction become one; a loop left alone on it, a cycle, which
    // is never pruned.
    void join(std::uint32_t junction) {
        const std::uint32_t a = ends_[junction][0], b = ends_[junction][1];
        kept_[junction] = attachments(junction);
        ends_[junction].clear();
        if (a == b) {
            branches_[a].alive = false;
            return;
        }
        Branch& first = branches_[a];
        Branch& second = branches_[b];
        Branch joined{first.from == junction ? first.to : first.from,
                      second.from == junction ? second.to : second.from,
                      first.from == junction ? first.toVoxel : first.fromVoxel,
                      second.from == junction ? second.toVoxel : second.fromVoxel,
                      first.length + second.length +
                          steps_.between(kept_[junction][0], kept_[junction][1]),
                      {},
                      {junction}};
        // The larger lists are moved rather than copied, so long chains of joins stay cheap.
        Branch& larger = first.originals.size() >= second.originals.size() ? first : second;
        Branch& smaller = &larger == &first ? second : first;
        joined.originals = std::move(larger.originals);
        joined.originals.insert(joined.originals.end(), smaller.originals.begin(),
                                smaller.originals.end());
        for (Branch* part : {&first, &second}) {
            part->alive = false;
            joined.throughNodes.insert(joined.throughNodes.end(), part->throughNodes.begin(),
                                       part->throughNodes.end());
        }
        const auto id = static_cast<std::uint32_t>(branches_.size());
        for (const std::uint32_t end : {joined.from, joined.to})
            *std::find_if(ends_[end].begin(), ends_[end].end(),
                          [&](std::uint32_t branch) { return branch == a || branch == b; }) = id;
        branches_.push_back(std::move(joined));
    }

    // Clears the voxels of a junction that lost branches but those its remaining branches need
    // to stay joined: one at a time while each removal keeps every connection, tunnel and
    // cavity, those with the fewest neighbours first, then those with the fewest face
    // neighbours, so that a straight line through it stays straight. Each round clears, in the
    // node's order, every voxel that has the round's least rank when it is reached.
    void trim(std::uint32_t node) {
        std::vector<Voxel> kept = ends_[node].empty() ? kept_[node] : attachments(node);
        const auto before = [](Voxel a, Voxel b) {
            return std::tuple(a.z, a.y, a.x) < std::tuple(b.z, b.y, b.x);
        };
        std::sort(kept.begin(), kept.end(), before);
        const SkeletonNode& blob = graph_.nodes[node];
        const Voxel* voxels = graph_.nodeVoxels.data() + blob.firstPixel;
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
            for (std::uint32_t i = 0; i < blob.pixelCount; ++i)
                least = std::min(least, rankOf(voxels[i]));
            if (least == kNoRank)
                return;
            for (std::uint32_t i = 0; i < blob.pixelCount; ++i)
                if (rankOf(voxels[i]) == least)
                    Clear(pruned_, voxels[i]);
        }
    }

    BitVolume pruned_;
    const VolumeSkeletonGraph graph_;
    VoxelSteps steps_;
    double minLength_;
    std::vector<Branch> branches_;
    std::vector<std::vector<std::uint32_t>> ends_; // per node, one entry per branch end
    std::vector<std::vector<Voxel>> kept_;         // of a node its branches were joined through
    std::vector<bool> shrunk_;                     // lost a spur
    std::vector<bool> erased_;
};

} // namespace

BitVolume PruneVolumeSpurs(const BitVolume& skeleton, double minLength, VoxelSpacing spacing) {
    return VolumeSpurPruner(skeleton, minLength, spacing).prune();
}

} // namespace skel
