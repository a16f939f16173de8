#include "Pruning.h"

#include "MinimalSkeleton.h"
#include "Neighbourhood.h"
#include "SkeletonGraph.h"
#include "SpurRounds.h"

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

// The picture's side of pruning: the cells cleared, the way across a junction and the trimming
// of a junction that lost spurs.
class PictureSpurs {
public:
    explicit PictureSpurs(const BinaryGrid& minimal)
        : pruned_(minimal), clearedRows_(static_cast<std::size_t>(minimal.height()), false) {}

    static const std::vector<Pixel>& NodeCells(const SkeletonGraph& graph) {
        return graph.nodePixels;
    }
    static const std::vector<Pixel>& PathCells(const SkeletonGraph& graph) {
        return graph.pathPixels;
    }

    void clear(Pixel cell) {
        pruned_.set(cell.x, cell.y, false);
        clearedRows_[static_cast<std::size_t>(cell.y)] = true;
    }

    static double across(Pixel a, Pixel b) { return std::hypot(a.x - b.x, a.y - b.y); }

    // Clears the cells of a junction that lost branches but those its remaining branches need
    // to stay joined, so no stub of a pruned spur is left. Only cells whose removal keeps every
    // connection and hole go, one at a time, those with the fewest neighbours first and then
    // those with the fewest side neighbours, so that a straight line through it stays straight.
    // Each round clears, in the node's order, every cell that has the round's least rank when
    // it is reached. Only the neighbours of a cleared cell change rank, so ranks are kept up to
    // date in buckets instead of rescanning a large junction every round.
    void trim(const Pixel* cells, std::uint32_t count, std::vector<Pixel> kept) {
        const auto before = [](Pixel a, Pixel b) {
            return std::pair{a.y, a.x} < std::pair{b.y, b.x};
        };
        std::sort(kept.begin(), kept.end(), before);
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

    BinaryGrid result() {
        MakeMinimalAfterClearing(pruned_, clearedRows_);
        return std::move(pruned_);
    }

private:
    static constexpr std::uint8_t kNoRank = 45;

    BinaryGrid pruned_;
    std::vector<bool> clearedRows_; // where a cell of pruned_ was cleared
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
    PictureSpurs picture(minimal);
    SpurRounds<PictureSpurs, SkeletonGraph, Pixel>(BuildSkeletonGraph(minimal), minLength)
        .run(picture);
    return picture.result();
}

} // namespace skel
