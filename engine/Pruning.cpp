#include "Pruning.h"

#include "MinimalSkeleton.h"
#include "Neighbourhood.h"
#include "SkeletonGraph.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace skel {
namespace {

constexpr std::uint32_t kNone = SkeletonPath::kNoNode;

// Whether clearing a cell with this neighbourhood keeps every connection and hole: its
// neighbours form exactly one 8-connected group and it is not inside the foreground (Yokoi's
// 8-connectivity number is 1).
constexpr std::array<bool, 256> kSimple = [] {
    std::array<bool, 256> simple{};
    for (unsigned ring = 0; ring < 256; ++ring) {
        const auto clear = [&](int k) { return ((ring >> (k % 8)) & 1u) == 0 ? 1 : 0; };
        int groups = 0;
        for (int side = 0; side < 8; side += 2)
            groups += clear(side) - clear(side) * clear(side + 1) * clear(side + 2);
        simple[ring] = groups == 1;
    }
    return simple;
}();

class SpurPruner {
public:
    SpurPruner(const BinaryGrid& minimal, double minLength)
        : pruned_(minimal), clearedRows_(static_cast<std::size_t>(minimal.height()), false),
          graph_(BuildSkeletonGraph(minimal)), minLength_(minLength), ends_(graph_.nodes.size()),
          kept_(graph_.nodes.size()), shrunk_(graph_.nodes.size(), false),
          erased_(graph_.nodes.size(), false) {
        for (std::uint32_t id = 0; id < graph_.branches.size(); ++id) {
            const SkeletonPath& path = graph_.branches[id];
            branches_.push_back({path.from,
                                 path.to,
                                 graph_.pathPixels[path.firstPixel],
                                 graph_.pathPixels[path.firstPixel + path.pixelCount - 1],
                                 path.length,
                                 {id},
                                 {}});
            ends_[path.from].push_back(id);
            ends_[path.to].push_back(id);
        }
        firstUnchecked_ = static_cast<std::uint32_t>(branches_.size());
    }

    BinaryGrid prune() {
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
        MakeMinimalAfterClearing(pruned_, clearedRows_);
        return std::move(pruned_);
    }

private:
    // A branch as it is now: the original branches joined into it, in no particular order, and
    // the nodes it runs through.
    struct Branch {
        std::uint32_t from, to;
        Pixel fromCell, toCell; // where it meets its end nodes
        double length;
        std::vector<std::uint32_t> originals;
        std::vector<std::uint32_t> throughNodes;
        bool alive = true;
    };

    std::size_t degree(std::uint32_t node) const { return ends_[node].size(); }

    // The junction end of a branch from an end point to a junction, or kNone.
    std::uint32_t spurJunction(const Branch& branch) const {
        const bool fromEnd = degree(branch.from) == 1, toEnd = degree(branch.to) == 1;
        if (fromEnd == toEnd)
            return kNone;
        return fromEnd ? branch.to : branch.from;
    }

    struct Spur {
        std::uint32_t junction;
        std::uint32_t branch;
        double length; // the branch's, at hand for sorting
    };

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
            if (a.junction != b.junction)
                return a.junction < b.junction;
            return a.length != b.length ? a.length > b.length : a.branch < b.branch;
        });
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
        // Joined branches are the newest.
        for (std::uint32_t id = firstUnchecked_; id < branches_.size(); ++id)
            changed.push_back(id);
        firstUnchecked_ = static_cast<std::uint32_t>(branches_.size());
    }

    void clear(Pixel cell) {
        pruned_.set(cell.x, cell.y, false);
        clearedRows_[static_cast<std::size_t>(cell.y)] = true;
    }

    void clearPixels(std::size_t first, std::size_t count, const std::vector<Pixel>& pixels) {
        for (std::size_t i = first; i < first + count; ++i)
            clear(pixels[i]);
    }

    void clearNode(std::uint32_t node) {
        erased_[node] = true;
        clearPixels(graph_.nodes[node].firstPixel, graph_.nodes[node].pixelCount,
                    graph_.nodePixels);
    }

    void detach(std::uint32_t node, std::uint32_t branch) {
        std::vector<std::uint32_t>& ends = ends_[node];
        ends.erase(std::find(ends.begin(), ends.end(), branch));
    }

    // Clears a spur's cells but those of the junction it hangs on.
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
        // An original path starts and ends on node cells, which are cleared above if at all.
        for (const std::uint32_t original : branch.originals) {
            const SkeletonPath& path = graph_.branches[original];
            if (path.pixelCount > 2)
                clearPixels(path.firstPixel + 1, path.pixelCount - 2, graph_.pathPixels);
        }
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
        const std::uint32_t from = first.from == junction ? first.to : first.from;
        const std::uint32_t to = second.from == junction ? second.to : second.from;
        const Pixel fromCell = first.from == junction ? first.toCell : first.fromCell;
        const Pixel toCell = second.from == junction ? second.toCell : second.fromCell;
        // Through the junction's own cells, the straight way between where the two meet it.
        const Pixel meetsFirst = kept_[junction][0], meetsSecond = kept_[junction][1];
        const double across =
            std::hypot(meetsFirst.x - meetsSecond.x, meetsFirst.y - meetsSecond.y);
        const double length = first.length + second.length + across;
        Branch joined{from, to, fromCell, toCell, length, {}, {junction}};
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
        for (const std::uint32_t end : {from, to})
            *std::find_if(ends_[end].begin(), ends_[end].end(),
                          [&](std::uint32_t branch) { return branch == a || branch == b; }) = id;
        branches_.push_back(std::move(joined));
    }

    // The cells where the branches still at a node meet it.
    std::vector<Pixel> attachments(std::uint32_t node) const {
        std::vector<Pixel> cells;
        for (const std::uint32_t id : ends_[node]) {
            const Branch& branch = branches_[id];
            cells.push_back(branch.from == node ? branch.fromCell : branch.toCell);
        }
        return cells;
    }

    // Clears the cells of a junction that lost branches but those its remaining branches need
    // to stay joined, so no stub of a pruned spur is left. Only cells whose removal keeps every
    // connection and hole go, one at a time, those with the fewest neighbours first and then
    // those with the fewest side neighbours, so that a straight line through it stays straight.
    // Each round clears, in the node's order, every cell that has the round's least rank when
    // it is reached. Only the neighbours of a cleared cell change rank, so ranks are kept up to
    // date in buckets instead of rescanning a large junction every round.
    void trim(std::uint32_t node) {
        std::vector<Pixel> kept = ends_[node].empty() ? kept_[node] : attachments(node);
        const auto before = [](Pixel a, Pixel b) {
            return std::pair{a.y, a.x} < std::pair{b.y, b.x};
        };
        std::sort(kept.begin(), kept.end(), before);
        const SkeletonNode& blob = graph_.nodes[node];
        const Pixel* cells = graph_.nodePixels.data() + blob.firstPixel;
        const auto count = static_cast<std::uint32_t>(blob.pixelCount);
        std::vector<std::pair<Pixel, std::uint32_t>>& byPlace = byPlace_;
        byPlace.resize(count);
        for (std::uint32_t i = 0; i < count; ++i)
            byPlace[i] = {cells[i], i};
        std::sort(byPlace.begin(), byPlace.end(),
                  [&](const auto& a, const auto& b) { return before(a.first, b.first); });
        // Where each row's cells start, so that a look-up searches one row of a large junction
        // rather than all of it.
        const int top = count == 0 ? 0 : byPlace.front().first.y;
        const int rows = count == 0 ? 0 : byPlace.back().first.y - top + 1;
        std::vector<std::uint32_t>& rowStarts = rowStarts_;
        rowStarts.assign(static_cast<std::size_t>(rows) + 1, 0);
        for (const auto& [cell, i] : byPlace)
            ++rowStarts[static_cast<std::size_t>(cell.y - top) + 1];
        for (std::size_t row = 1; row < rowStarts.size(); ++row)
            rowStarts[row] += rowStarts[row - 1];
        const auto indexOf = [&](Pixel cell) {
            if (cell.y < top || cell.y >= top + rows)
                return kNone;
            const auto row = static_cast<std::size_t>(cell.y - top);
            const auto first = byPlace.begin() + rowStarts[row];
            const auto last = byPlace.begin() + rowStarts[row + 1];
            const auto found = std::lower_bound(
                first, last, cell.x, [](const auto& entry, int x) { return entry.first.x < x; });
            return found != last && found->first.x == cell.x ? found->second : kNone;
        };
        std::vector<bool>& alive = alive_;
        std::vector<std::uint8_t>& rank = rank_;
        alive.assign(count, false);
        rank.assign(count, kNoRank);
        // Neighbours, then side neighbours: 0 to 44 in that order; kNoRank for a cell that stays.
        const auto rankOf = [&](std::uint32_t i) {
            const unsigned ring = Neighbourhood(pruned_, cells[i].x, cells[i].y);
            if (!alive[i] || !kSimple[ring] ||
                std::binary_search(kept.begin(), kept.end(), cells[i], before))
                return kNoRank;
            return static_cast<std::uint8_t>(CountInRing(ring) * 5 +
                                             CountInRing(ring & 0b01010101u));
        };
        auto& buckets = buckets_;
        for (std::vector<std::uint32_t>& bucket : buckets)
            bucket.clear();
        for (std::uint32_t i = 0; i < count; ++i) {
            alive[i] = pruned_.at(cells[i].x, cells[i].y);
            rank[i] = rankOf(i);
            if (rank[i] != kNoRank)
                buckets[rank[i]].push_back(i);
        }
        std::vector<std::uint32_t>& round = round_;
        round.clear();
        for (;;) {
            std::uint8_t least = 0;
            for (; least < kNoRank; ++least) {
                std::vector<std::uint32_t>& bucket = buckets[least];
                std::erase_if(bucket, [&](std::uint32_t i) { return rank[i] != least; });
                if (!bucket.empty())
                    break;
            }
            if (least == kNoRank)
                return;
            // A min-heap: the round goes through the node in order.
            round.swap(buckets[least]);
            std::make_heap(round.begin(), round.end(), std::greater<>{});
            while (!round.empty()) {
                std::pop_heap(round.begin(), round.end(), std::greater<>{});
                const std::uint32_t i = round.back();
                round.pop_back();
                if (rank[i] != least)
                    continue;
                alive[i] = false;
                rank[i] = kNoRank;
                clear(cells[i]);
                for (int k = 0; k < 8; ++k) {
                    const std::uint32_t j =
                        indexOf({cells[i].x + kStepX[k], cells[i].y + kStepY[k]});
                    if (j == kNone || !alive[j])
                        continue;
                    const std::uint8_t now = rankOf(j);
                    if (now == rank[j])
                        continue;
                    rank[j] = now;
                    // Reached later in this round, or else in a later one.
                    if (now == least && j > i) {
                        round.push_back(j);
                        std::push_heap(round.begin(), round.end(), std::greater<>{});
                    } else if (now != kNoRank) {
                        buckets[now].push_back(j);
                    }
                }
            }
            round.clear();
        }
    }

    static constexpr std::uint8_t kNoRank = 45;

    BinaryGrid pruned_;
    std::vector<bool> clearedRows_; // where a cell of pruned_ was cleared
    const SkeletonGraph graph_;
    double minLength_;
    std::vector<Branch> branches_;
    std::vector<std::vector<std::uint32_t>> ends_; // per node, one entry per branch end
    std::vector<std::vector<Pixel>> kept_;         // of a node its branches were joined through
    std::vector<bool> shrunk_;                     // lost a spur
    std::vector<bool> erased_;
    std::uint32_t firstUnchecked_ = 0; // the first branch joined in the round under way
    // trim's, kept from one node to the next
    std::vector<std::pair<Pixel, std::uint32_t>> byPlace_;
    std::vector<std::uint32_t> rowStarts_;
    std::vector<bool> alive_;
    std::vector<std::uint8_t> rank_;
    std::array<std::vector<std::uint32_t>, kNoRank> buckets_; // by rank; may hold stale entries
    std::vector<std::uint32_t> round_;
};

} // namespace

BinaryGrid PruneSpurs(const BinaryGrid& minimal, double minLength) {
    return SpurPruner(minimal, minLength).prune();
}

} // namespace skel
