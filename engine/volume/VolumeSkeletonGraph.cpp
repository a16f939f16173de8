#include "VolumeSkeletonGraph.h"

#include "VolumeSteps.h"

#include <algorithm>
#include <array>
#include <bit>
#include <numeric>
#include <stdexcept>
#include <utility>

namespace skel {
namespace {

using Word = BitVolume::Word;
constexpr std::uint32_t kNone = SkeletonPath::kNoNode;

// The voxels of a word by their count of the 26 neighbours, all 64 at once.
struct Degrees {
    Word none; // a lone dot
    Word one;  // an end point
    Word two;  // inside a line
    Word more; // part of a junction
};

Degrees DegreesAt(const BitVolume& volume, std::size_t index) {
    const Word* centre = volume.words() + index;
    const auto rowStride = static_cast<std::ptrdiff_t>(volume.rowStride());
    const auto sliceStride = static_cast<std::ptrdiff_t>(volume.sliceStride());
    // Counts saturating at three, as three bit planes.
    Word atLeastOne = 0, atLeastTwo = 0, atLeastThree = 0;
    const auto add = [&](Word neighbours) {
        atLeastThree |= atLeastTwo & neighbours;
        atLeastTwo |= atLeastOne & neighbours;
        atLeastOne |= neighbours;
    };
    for (int dz = -1; dz <= 1; ++dz)
        for (int dy = -1; dy <= 1; ++dy) {
            const Word* row = centre + dz * sliceStride + dy * rowStride;
            add((row[0] << 1) | (row[-1] >> 63));
            add((row[0] >> 1) | (row[1] << 63));
            if (dz != 0 || dy != 0)
                add(row[0]);
        }
    const Word self = *centre;
    return {self & ~atLeastOne, self & atLeastOne & ~atLeastTwo, self & atLeastTwo & ~atLeastThree,
            self & atLeastThree};
}

// Nodes and lines are told apart by bit volumes and lines are followed through the volume
// itself, so beyond the graph the builder holds three bits a voxel and a node number per node
// voxel, sorted by place.
class VolumeGraphBuilder {
public:
    VolumeGraphBuilder(const BitVolume& volume, VoxelSpacing spacing)
        : volume_(volume), steps_(spacing),
          junctions_(volume.width(), volume.height(), volume.depth()),
          ends_(volume.width(), volume.height(), volume.depth()),
          visited_(volume.width(), volume.height(), volume.depth()) {}

    VolumeSkeletonGraph build() {
        classifyVoxels();
        findNodes();
        traceBranches();
        traceCycles();
        joinNodesWithTwoEnds();
        return finish();
    }

private:
    // A node with exactly two branch ends, and which branches those are.
    struct TwoEnds {
        std::uint32_t node;
        std::array<std::uint32_t, 2> branches;
    };

    std::uint64_t placeOf(Voxel at) const {
        return (static_cast<std::uint64_t>(at.z) * static_cast<std::uint64_t>(volume_.height()) +
                static_cast<std::uint64_t>(at.y)) *
                   static_cast<std::uint64_t>(volume_.width()) +
               static_cast<std::uint64_t>(at.x);
    }

    bool isNodeVoxel(Voxel at) const { return IsSet(junctions_, at) || IsSet(ends_, at); }

    std::uint32_t nodeOf(Voxel at) const {
        const std::uint64_t place = placeOf(at);
        return std::lower_bound(nodeAt_.begin(), nodeAt_.end(), std::pair{place, 0u})->second;
    }

    // Junction voxels and end points into volumes of their own; lone dots listed and marked
    // visited, so that only voxels inside lines are left for cycles.
    void classifyVoxels() {
        std::uint64_t voxels = 0;
        for (int z = 0; z < volume_.depth(); ++z)
            for (int y = 0; y < volume_.height(); ++y)
                for (int w = 0; w < volume_.wordsPerRow(); ++w) {
                    const std::size_t i = volume_.wordIndex(z, y, w);
                    if (volume_.words()[i] == 0)
                        continue;
                    const Degrees degrees = DegreesAt(volume_, i);
                    junctions_.words()[i] = degrees.more;
                    ends_.words()[i] = degrees.one;
                    visited_.words()[i] = degrees.none;
                    voxels += static_cast<std::uint64_t>(std::popcount(volume_.words()[i]));
                    for (Word bits = degrees.none; bits != 0; bits &= bits - 1)
                        dots_.push_back(
                            {w * BitVolume::kBitsPerWord + std::countr_zero(bits), y, z});
                }
        if (voxels >= kNone)
            throw std::length_error("too many skeleton voxels to analyse");
    }

    // An end point alone, or a junction grown breadth first over touching junction voxels, its
    // listed voxels being the queue; numbered in raster order of their first voxel.
    void findNodes() {
        std::vector<Voxel>& voxels = graph_.nodeVoxels;
        for (int z = 0; z < volume_.depth(); ++z)
            for (int y = 0; y < volume_.height(); ++y)
                for (int w = 0; w < volume_.wordsPerRow(); ++w) {
                    const std::size_t i = volume_.wordIndex(z, y, w);
                    const Word ends = ends_.words()[i];
                    for (Word left = ends | (junctions_.words()[i] & ~visited_.words()[i]);
                         left != 0; left = (ends | (junctions_.words()[i] & ~visited_.words()[i])) &
                                           ~((Word{2} << std::countr_zero(left)) - 1)) {
                        const int bit = std::countr_zero(left);
                        const Voxel start{w * BitVolume::kBitsPerWord + bit, y, z};
                        const auto first = static_cast<std::uint32_t>(voxels.size());
                        const auto id = static_cast<std::uint32_t>(graph_.nodes.size());
                        voxels.push_back(start);
                        Mark(visited_, start);
                        if (((ends >> bit) & 1u) == 0)
                            for (std::size_t next = first; next < voxels.size(); ++next) {
                                const Voxel at = voxels[next];
                                for (voxel::Hood around = HoodOf(junctions_, at) &
                                                          ~HoodOf(visited_, at) & ~voxel::kCentre;
                                     around != 0; around &= around - 1) {
                                    const Voxel neighbour = Neighbour(at, std::countr_zero(around));
                                    Mark(visited_, neighbour);
                                    voxels.push_back(neighbour);
                                }
                            }
                        graph_.nodes.push_back({NodeKind::Junction, 0, first,
                                                static_cast<std::uint32_t>(voxels.size()) - first});
                        for (std::size_t k = first; k < voxels.size(); ++k)
                            nodeAt_.emplace_back(placeOf(voxels[k]), id);
                    }
                }
        std::sort(nodeAt_.begin(), nodeAt_.end());
        endCount_.assign(graph_.nodes.size(), 0);
    }

    void addBranch(std::uint32_t from, std::uint32_t to, std::size_t first, double length) {
        SkeletonPath branch{0, from, to};
        branch.firstPixel = first;
        branch.pixelCount = static_cast<std::uint32_t>(graph_.pathVoxels.size() - first);
        branch.length = length;
        graph_.branches.push_back(branch);
        ++endCount_[from];
        ++endCount_[to];
    }

    // Follows voxels with two neighbours from `first`, one step from `start`, until a node voxel,
    // listing the voxels from start to that one and marking those between visited.
    void follow(std::uint32_t id, Voxel start, int towards) {
        const std::size_t first = graph_.pathVoxels.size();
        graph_.pathVoxels.push_back(start);
        double length = steps_.length(towards);
        Voxel back = start, at = Neighbour(start, towards);
        while (!isNodeVoxel(at)) {
            graph_.pathVoxels.push_back(at);
            Mark(visited_, at);
            const int onwards =
                std::countr_zero(HoodOf(volume_, at) & ~voxel::kCentre & ~BitTowards(at, back));
            back = at;
            at = Neighbour(at, onwards);
            length += steps_.length(onwards);
        }
        graph_.pathVoxels.push_back(at);
        addBranch(id, nodeOf(at), first, length);
    }

    // Each branch once: a line from the end its first voxel was reached from, and two touching
    // nodes (an end point next to another node) from the voxel first in raster order.
    void traceBranches() {
        for (std::uint32_t id = 0; id < graph_.nodes.size(); ++id) {
            const SkeletonNode node = graph_.nodes[id];
            for (std::uint32_t k = node.firstPixel; k < node.firstPixel + node.pixelCount; ++k) {
                const Voxel at = graph_.nodeVoxels[k];
                voxel::Hood around = HoodOf(volume_, at) & ~voxel::kCentre;
                // Touching junction voxels are one node.
                if (IsSet(junctions_, at))
                    around &= ~HoodOf(junctions_, at);
                for (; around != 0; around &= around - 1) {
                    const int towards = std::countr_zero(around);
                    const Voxel next = Neighbour(at, towards);
                    if (isNodeVoxel(next)) {
                        if (placeOf(at) < placeOf(next)) {
                            const std::size_t first = graph_.pathVoxels.size();
                            graph_.pathVoxels.insert(graph_.pathVoxels.end(), {at, next});
                            addBranch(id, nodeOf(next), first, steps_.length(towards));
                        }
                    } else if (!IsSet(visited_, next)) {
                        follow(id, at, towards);
                    }
                }
            }
        }
    }

    // What is left unvisited runs round without nodes.
    void traceCycles() {
        for (int z = 0; z < volume_.depth(); ++z)
            for (int y = 0; y < volume_.height(); ++y)
                for (int w = 0; w < volume_.wordsPerRow(); ++w) {
                    const std::size_t i = volume_.wordIndex(z, y, w);
                    const auto left = [&] {
                        return volume_.words()[i] & ~visited_.words()[i] & ~junctions_.words()[i] &
                               ~ends_.words()[i];
                    };
                    for (Word bits = left(); bits != 0; bits = left()) {
                        const Voxel start{w * BitVolume::kBitsPerWord + std::countr_zero(bits), y,
                                          z};
                        SkeletonPath cycle{0};
                        cycle.firstPixel = graph_.pathVoxels.size();
                        Voxel back = start, at = start;
                        int towards = std::countr_zero(HoodOf(volume_, at) & ~voxel::kCentre);
                        do {
                            graph_.pathVoxels.push_back(at);
                            Mark(visited_, at);
                            cycle.length += steps_.length(towards);
                            const Voxel next = Neighbour(at, towards);
                            back = at;
                            at = next;
                            towards = std::countr_zero(HoodOf(volume_, at) & ~voxel::kCentre &
                                                       ~BitTowards(at, back));
                        } while (!(at == start));
                        cycle.pixelCount =
                            static_cast<std::uint32_t>(graph_.pathVoxels.size() - cycle.firstPixel);
                        graph_.cycles.push_back(cycle);
                    }
                }
    }

    TwoEnds* twoEndsOf(std::uint32_t node) {
        const auto found = std::lower_bound(
            twoEnds_.begin(), twoEnds_.end(), node,
            [](const TwoEnds& entry, std::uint32_t id) { return entry.node < id; });
        return found != twoEnds_.end() && found->node == node ? &*found : nullptr;
    }

    // The voxels of a branch read away from node.
    std::vector<Voxel> leaving(std::uint32_t id, std::uint32_t node) const {
        const SkeletonPath& branch = graph_.branches[id];
        const auto first =
            graph_.pathVoxels.begin() + static_cast<std::ptrdiff_t>(branch.firstPixel);
        std::vector<Voxel> voxels(first, first + branch.pixelCount);
        if (branch.from != node)
            std::reverse(voxels.begin(), voxels.end());
        return voxels;
    }

    // Where a junction has only two branch ends, as a thick bend can leave, its branches are one
    // line through it, the straight step between where they meet it counted; a loop on such a
    // junction alone is a cycle. Such junctions are few, so only they list their branches.
    void joinNodesWithTwoEnds() {
        for (std::uint32_t id = 0; id < graph_.nodes.size(); ++id)
            if (endCount_[id] == 2)
                twoEnds_.push_back({id, {kNone, kNone}});
        joinedAway_.assign(graph_.nodes.size(), false);
        replaced_.assign(graph_.branches.size(), false);
        if (twoEnds_.empty())
            return;
        for (std::uint32_t id = 0; id < graph_.branches.size(); ++id)
            for (const std::uint32_t node : {graph_.branches[id].from, graph_.branches[id].to})
                if (TwoEnds* at = twoEndsOf(node))
                    at->branches[at->branches[0] == kNone ? 0 : 1] = id;
        for (const TwoEnds& at : twoEnds_)
            joinAt(at);
    }

    void joinAt(const TwoEnds& at) {
        const std::uint32_t id = at.node, a = at.branches[0], b = at.branches[1];
        joinedAway_[id] = true;
        replaced_[a] = replaced_[b] = true;
        std::vector<Voxel> voxels = leaving(a, id);
        std::reverse(voxels.begin(), voxels.end());
        const std::vector<Voxel> rest = a == b ? std::vector{voxels.front()} : leaving(b, id);
        const Voxel meetsA = voxels.back(), meetsB = rest.front();
        const double length = graph_.branches[a].length + (a == b ? 0 : graph_.branches[b].length) +
                              steps_.between(meetsA, meetsB);
        const SkeletonNode& node = graph_.nodes[id];
        for (std::uint32_t k = node.firstPixel; k < node.firstPixel + node.pixelCount; ++k)
            if (const Voxel inside = graph_.nodeVoxels[k]; !(inside == meetsA || inside == meetsB))
                voxels.push_back(inside);
        const std::size_t first = graph_.pathVoxels.size();
        graph_.pathVoxels.insert(graph_.pathVoxels.end(), voxels.begin(), voxels.end());
        // A cycle does not list its first voxel again.
        if (a != b)
            graph_.pathVoxels.insert(graph_.pathVoxels.end(), rest.begin(), rest.end());
        else if (meetsA == meetsB)
            graph_.pathVoxels.pop_back();
        SkeletonPath path{0};
        path.firstPixel = first;
        path.pixelCount = static_cast<std::uint32_t>(graph_.pathVoxels.size() - first);
        path.length = length;
        if (a == b) {
            graph_.cycles.push_back(path);
            return;
        }
        const SkeletonPath& before = graph_.branches[a];
        const SkeletonPath& after = graph_.branches[b];
        path.from = before.from == id ? before.to : before.from;
        path.to = after.from == id ? after.to : after.from;
        const auto joined = static_cast<std::uint32_t>(graph_.branches.size());
        for (const std::uint32_t end : {path.from, path.to})
            if (TwoEnds* other = twoEndsOf(end))
                *std::find_if(other->branches.begin(), other->branches.end(),
                              [&](std::uint32_t branch) { return branch == a || branch == b; }) =
                    joined;
        graph_.branches.push_back(path);
        replaced_.push_back(false);
    }

    // Pieces numbered in raster order of their first voxel: those with nodes (a junction
    // without branches included), cycles and dots.
    void numberComponents() {
        const std::vector<SkeletonNode>& nodes = graph_.nodes;
        std::vector<std::uint32_t> root(nodes.size());
        std::iota(root.begin(), root.end(), 0u);
        const auto find = [&](std::uint32_t node) {
            while (root[node] != node)
                node = root[node] = root[root[node]];
            return node;
        };
        for (std::uint32_t id = 0; id < graph_.branches.size(); ++id) {
            const std::uint32_t a = find(graph_.branches[id].from),
                                b = find(graph_.branches[id].to);
            root[std::max(a, b)] = std::min(a, b);
        }
        std::vector<std::uint64_t> firstPlace(nodes.size(), UINT64_MAX);
        const auto earliest = [&](std::uint64_t& first, const SkeletonPath& path) {
            for (std::size_t k = path.firstPixel; k < path.firstPixel + path.pixelCount; ++k)
                first = std::min(first, placeOf(graph_.pathVoxels[k]));
        };
        for (std::uint32_t id = 0; id < nodes.size(); ++id)
            if (!joinedAway_[id])
                for (std::uint32_t k = nodes[id].firstPixel;
                     k < nodes[id].firstPixel + nodes[id].pixelCount; ++k)
                    firstPlace[find(id)] =
                        std::min(firstPlace[find(id)], placeOf(graph_.nodeVoxels[k]));
        for (std::uint32_t id = 0; id < graph_.branches.size(); ++id)
            if (!replaced_[id])
                earliest(firstPlace[find(graph_.branches[id].from)], graph_.branches[id]);
        struct Piece {
            std::uint64_t first;
            std::uint32_t* component;
        };
        std::vector<Piece> pieces;
        std::vector<std::uint32_t> component(nodes.size(), kNone);
        for (std::uint32_t id = 0; id < nodes.size(); ++id)
            if (root[id] == id && firstPlace[id] != UINT64_MAX)
                pieces.push_back({firstPlace[id], &component[id]});
        for (SkeletonPath& cycle : graph_.cycles) {
            std::uint64_t first = UINT64_MAX;
            earliest(first, cycle);
            pieces.push_back({first, &cycle.component});
        }
        std::uint32_t dotNumber = 0;
        for (const Voxel dot : dots_)
            pieces.push_back({placeOf(dot), &dotNumber});
        if (pieces.size() >= kNone)
            throw std::length_error("too many skeleton voxels to analyse");
        std::sort(pieces.begin(), pieces.end(),
                  [](const Piece& a, const Piece& b) { return a.first < b.first; });
        for (std::uint32_t number = 0; number < pieces.size(); ++number)
            *pieces[number].component = number;
        for (std::uint32_t id = 0; id < nodes.size(); ++id)
            graph_.nodes[id].component = component[find(id)];
        graph_.components = static_cast<std::uint32_t>(pieces.size());
    }

    // Drops the branches joins replaced and the nodes they went through or that have no branch,
    // packing the voxels of what is left.
    VolumeSkeletonGraph finish() {
        numberComponents();
        std::vector<Voxel> pathVoxels;
        pathVoxels.reserve(graph_.pathVoxels.size());
        const auto move = [&](SkeletonPath& path) {
            const auto first =
                graph_.pathVoxels.begin() + static_cast<std::ptrdiff_t>(path.firstPixel);
            path.firstPixel = pathVoxels.size();
            pathVoxels.insert(pathVoxels.end(), first, first + path.pixelCount);
        };
        std::size_t kept = 0;
        for (std::uint32_t id = 0; id < graph_.branches.size(); ++id)
            if (!replaced_[id]) {
                graph_.branches[kept] = graph_.branches[id];
                move(graph_.branches[kept++]);
            }
        graph_.branches.resize(kept);
        for (SkeletonPath& cycle : graph_.cycles)
            move(cycle);
        graph_.pathVoxels = std::move(pathVoxels);
        std::vector<std::uint32_t> number(graph_.nodes.size(), kNone);
        std::vector<Voxel> nodeVoxels;
        kept = 0;
        for (std::uint32_t id = 0; id < graph_.nodes.size(); ++id) {
            SkeletonNode node = graph_.nodes[id];
            if (joinedAway_[id] || endCount_[id] == 0)
                continue;
            const auto first =
                graph_.nodeVoxels.begin() + static_cast<std::ptrdiff_t>(node.firstPixel);
            node.firstPixel = static_cast<std::uint32_t>(nodeVoxels.size());
            nodeVoxels.insert(nodeVoxels.end(), first, first + node.pixelCount);
            node.kind = endCount_[id] == 1 ? NodeKind::EndPoint : NodeKind::Junction;
            number[id] = static_cast<std::uint32_t>(kept);
            graph_.nodes[kept++] = node;
        }
        graph_.nodes.resize(kept);
        graph_.nodeVoxels = std::move(nodeVoxels);
        for (SkeletonPath& branch : graph_.branches) {
            branch.from = number[branch.from];
            branch.to = number[branch.to];
            branch.component = graph_.nodes[branch.from].component;
        }
        return std::move(graph_);
    }

    const BitVolume& volume_;
    VoxelSteps steps_;
    BitVolume junctions_; // voxels with three or more neighbours
    BitVolume ends_;      // voxels with one
    // Junction voxels already in a node, voxels inside lines already in a branch or cycle, dots.
    BitVolume visited_;
    std::vector<std::pair<std::uint64_t, std::uint32_t>> nodeAt_; // node voxels' places, nodes
    std::vector<Voxel> dots_;
    std::vector<std::uint32_t> endCount_; // per node, the branch ends meeting it, a loop twice
    std::vector<TwoEnds> twoEnds_;        // by node
    std::vector<bool> joinedAway_;        // per node
    std::vector<bool> replaced_;          // per branch, by a join
    VolumeSkeletonGraph graph_;
};

} // namespace

VolumeSkeletonGraph BuildVolumeSkeletonGraph(const BitVolume& skeleton, VoxelSpacing spacing) {
    return VolumeGraphBuilder(skeleton, spacing).build();
}

SkeletonFigures FiguresOf(const VolumeSkeletonGraph& graph) {
    return FiguresOf(graph.components, graph.nodes, graph.branches, graph.cycles);
}

} // namespace skel
