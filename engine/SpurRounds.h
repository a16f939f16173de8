#pragma once

#include "SkeletonGraph.h"

#include <algorithm>
#include <cstdint>
#include <tuple>
#include <utility>
#include <vector>

namespace skel {

// The rounds of spur pruning over a skeleton graph, the same for pictures and volumes: again and
// again every branch shorter than the length from an end point to a junction goes, but the two
// longest where all at a junction are such spurs, and a junction left with two branches joins
// them into one. `Geometry` clears cells, measures the way across a junction and trims the
// junctions that lost spurs; it names the graph's cells with NodeCells and PathCells.
template <typename Geometry, typename Graph, typename Cell> class SpurRounds {
public:
    SpurRounds(Graph graph, double minLength)
        : graph_(std::move(graph)), minLength_(minLength), ends_(graph_.nodes.size()),
          kept_(graph_.nodes.size()), shrunk_(graph_.nodes.size(), false),
          erased_(graph_.nodes.size(), false) {
        const std::vector<Cell>& cells = Geometry::PathCells(graph_);
        for (std::uint32_t id = 0; id < graph_.branches.size(); ++id) {
            const SkeletonPath& path = graph_.branches[id];
            branches_.push_back({path.from,
                                 path.to,
                                 cells[path.firstPixel],
                                 cells[path.firstPixel + path.pixelCount - 1],
                                 path.length,
                                 {id},
                                 {}});
            ends_[path.from].push_back(id);
            ends_[path.to].push_back(id);
        }
    }

    // Removes the spurs, then has every junction that lost one trimmed: given its cells and
    // those where its remaining branches meet it.
    void run(Geometry& geometry) {
        std::vector<std::uint32_t> candidates(branches_.size());
        for (std::uint32_t id = 0; id < candidates.size(); ++id)
            candidates[id] = id;
        // Only branches at a node that changed in a round can be short spurs in the next.
        while (!candidates.empty()) {
            std::vector<Spur> spurs = shortSpurs(candidates);
            candidates.clear();
            removeRound(geometry, spurs, candidates);
        }
        for (std::uint32_t node = 0; node < graph_.nodes.size(); ++node)
            if (shrunk_[node] && !erased_[node])
                geometry.trim(Geometry::NodeCells(graph_).data() + graph_.nodes[node].firstPixel,
                              graph_.nodes[node].pixelCount,
                              ends_[node].empty() ? kept_[node] : attachments(node));
    }

private:
    static constexpr std::uint32_t kNone = SkeletonPath::kNoNode;

    // A branch as it is now: the original branches joined into it, in no particular order, and
    // the nodes it runs through.
    struct Branch {
        std::uint32_t from, to;
        Cell fromCell, toCell; // where it meets its end nodes
        double length;
        std::vector<std::uint32_t> originals;
        std::vector<std::uint32_t> throughNodes;
        bool alive = true;
    };

    struct Spur {
        std::uint32_t junction;
        std::uint32_t branch;
        double length; // the branch's, at hand for sorting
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
    void removeRound(Geometry& geometry, std::vector<Spur>& spurs,
                     std::vector<std::uint32_t>& changed) {
        // Longest first at each junction, so that where all must not go the first two stay.
        std::sort(spurs.begin(), spurs.end(), [](const Spur& a, const Spur& b) {
            if (a.junction != b.junction)
                return a.junction < b.junction;
            return a.length != b.length ? a.length > b.length : a.branch < b.branch;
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
                erase(geometry, spurs[i].branch, junction);
            junctions.push_back(junction);
            first = last;
        }
        for (const std::uint32_t junction : junctions) {
            if (degree(junction) == 2)
                join(geometry, junction);
            // A junction left with one branch is now its end point.
            if (degree(junction) == 1)
                changed.push_back(ends_[junction][0]);
        }
        // Joined branches are the newest.
        for (auto id = firstNew; id < branches_.size(); ++id)
            changed.push_back(id);
    }

    void clearCells(Geometry& geometry, std::size_t first, std::size_t count,
                    const std::vector<Cell>& cells) {
        for (std::size_t i = first; i < first + count; ++i)
            geometry.clear(cells[i]);
    }

    void clearNode(Geometry& geometry, std::uint32_t node) {
        erased_[node] = true;
        clearCells(geometry, graph_.nodes[node].firstPixel, graph_.nodes[node].pixelCount,
                   Geometry::NodeCells(graph_));
    }

    void detach(std::uint32_t node, std::uint32_t branch) {
        std::vector<std::uint32_t>& ends = ends_[node];
        ends.erase(std::find(ends.begin(), ends.end(), branch));
    }

    // Clears a spur's cells but those of the junction it hangs on.
    void erase(Geometry& geometry, std::uint32_t id, std::uint32_t junction) {
        Branch& branch = branches_[id];
        branch.alive = false;
        const std::uint32_t end = branch.from == junction ? branch.to : branch.from;
        detach(junction, id);
        detach(end, id);
        shrunk_[junction] = true;
        clearNode(geometry, end);
        for (const std::uint32_t node : branch.throughNodes)
            clearNode(geometry, node);
        // An original path starts and ends on node cells, which are cleared above if at all.
        for (const std::uint32_t original : branch.originals) {
            const SkeletonPath& path = graph_.branches[original];
            if (path.pixelCount > 2)
                clearCells(geometry, path.firstPixel + 1, path.pixelCount - 2,
                           Geometry::PathCells(graph_));
        }
    }

    // The two branches left at a junction become one; a loop left alone on it, a cycle, which
    // is never pruned.
    void join(const Geometry& geometry, std::uint32_t junction) {
        const std::uint32_t a = ends_[junction][0], b = ends_[junction][1];
        kept_[junction] = attachments(junction);
        ends_[junction].clear();
        if (a == b) {
            branches_[a].alive = false;
            return;
        }
        Branch& first = branches_[a];
        Branch& second = branches_[b];
        // Through the junction's own cells, the straight way between where the two meet it.
        Branch joined{first.from == junction ? first.to : first.from,
                      second.from == junction ? second.to : second.from,
                      first.from == junction ? first.toCell : first.fromCell,
                      second.from == junction ? second.toCell : second.fromCell,
                      first.length + second.length +
                          geometry.across(kept_[junction][0], kept_[junction][1]),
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

    // The cells where the branches still at a node meet it.
    std::vector<Cell> attachments(std::uint32_t node) const {
        std::vector<Cell> cells;
        for (const std::uint32_t id : ends_[node]) {
            const Branch& branch = branches_[id];
            cells.push_back(branch.from == node ? branch.fromCell : branch.toCell);
        }
        return cells;
    }

    const Graph graph_;
    double minLength_;
    std::vector<Branch> branches_;
    std::vector<std::vector<std::uint32_t>> ends_; // per node, one entry per branch end
    std::vector<std::vector<Cell>> kept_;          // of a node its branches were joined through
    std::vector<bool> shrunk_;                     // lost a spur
    std::vector<bool> erased_;
};

} // namespace skel
