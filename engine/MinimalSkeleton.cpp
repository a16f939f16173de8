#include "MinimalSkeleton.h"

#include "NeighbourWords.h"
#include "Neighbourhood.h"

#include <array>
#include <bit>
#include <cstdint>
#include <utility>
#include <vector>

namespace skel {
namespace {

using Word = BitGrid::Word;

// After the first round only a few cells change, and a cell can only become removable when a
// cell next to it went. Each pass therefore looks again only at rows next to removals made
// since it last ran, which leaves the result as a full scan would.
class RowChanges {
public:
    enum Pass { Upper, Lower, ShortCuts, kPasses };

    // The first round looks at every row.
    explicit RowChanges(int height) : stamps_(static_cast<std::size_t>(height), 0) {}
    // The first round looks only next to the rows flagged.
    explicit RowChanges(const std::vector<bool>& changed)
        : stamps_(changed.begin(), changed.end()), lastRun_{1, 1, 1}, now_(1) {}

    // Starts a pass; returns when it last ran, for touched().
    std::uint32_t start(Pass pass) {
        const std::uint32_t since = lastRun_[pass];
        lastRun_[pass] = ++now_;
        return since;
    }
    void removedIn(int y) { stamps_[static_cast<std::size_t>(y)] = now_; }
    bool touched(int y, std::uint32_t since) const {
        const auto row = static_cast<std::size_t>(y);
        return stamps_[row] >= since || (row > 0 && stamps_[row - 1] >= since) ||
               (row + 1 < stamps_.size() && stamps_[row + 1] >= since);
    }

private:
    std::vector<std::uint32_t> stamps_; // per row, the pass that last removed a cell in it
    std::uint32_t lastRun_[kPasses] = {};
    std::uint32_t now_ = 0;
};

bool IsSet(const BitGrid& grid, int x, int y) {
    return (grid.row(y)[x / BitGrid::kBitsPerWord] >> (x % BitGrid::kBitsPerWord)) & 1u;
}

// Staircase removal in the manner of Holt, Stewart, Clint and Perrott (1987): two parallel
// subiterations delete the corner cell of each staircase step, the first corners with their
// upper neighbour set and the second those with their lower one. A corner goes when its two
// neighbours at a right angle are set and do not touch through the diagonal between them, and
// the three cells beyond the corner are clear: its other neighbours all touch one of the two,
// so nothing is cut off, and the centre of a T stays. Neither of the two can be deleted in the
// same subiteration, as each has the corner on its own far side.
bool RemoveStaircaseCorners(BinaryGrid& grid, bool upper, RowChanges& changes) {
    const std::uint32_t since = changes.start(upper ? RowChanges::Upper : RowChanges::Lower);
    // A row's corners are cleared once the next row has been looked at, the last to need the
    // row as it was, so the pass needs no copy of the grid and no list of corners.
    const auto wordsPerRow = static_cast<std::size_t>(grid.wordsPerRow());
    std::vector<Word> corners(2 * wordsPerRow);
    Word* pending = corners.data();
    Word* found = pending + wordsPerRow;
    int pendingRow = -1;
    const auto clearPending = [&] {
        if (pendingRow < 0)
            return;
        Word* row = grid.row(pendingRow);
        for (std::size_t w = 0; w < wordsPerRow; ++w)
            row[w] &= ~pending[w];
        pendingRow = -1;
    };
    bool removed = false;
    for (int y = 0; y < grid.height(); ++y) {
        if (!changes.touched(y, since))
            continue;
        Word any = 0;
        for (int w = 0; w < grid.wordsPerRow(); ++w) {
            const std::size_t i = grid.wordIndex(y, w);
            const Word self = grid.words()[i];
            Word corner = 0;
            if (self != 0) {
                const NeighbourWords n = NeighbourWordsAt(grid, i);
                // Mirrored top to bottom, the second subiteration is the first.
                const Word vertical = upper ? n.north : n.south;
                const Word opposite = upper ? n.south : n.north;
                const Word betweenEast = upper ? n.northEast : n.southEast;
                const Word betweenWest = upper ? n.northWest : n.southWest;
                const Word beyondEast = upper ? n.southWest : n.northWest;
                const Word beyondWest = upper ? n.southEast : n.northEast;
                corner = self & vertical & ~opposite &
                         ((n.east & ~n.west & ~betweenEast & ~beyondEast) |
                          (n.west & ~n.east & ~betweenWest & ~beyondWest));
            }
            found[static_cast<std::size_t>(w)] = corner;
            any |= corner;
        }
        clearPending();
        if (any != 0) {
            changes.removedIn(y);
            removed = true;
            std::swap(pending, found);
            pendingRow = y;
        }
    }
    clearPending();
    return removed;
}

// True for a neighbourhood of exactly two cells that touch each other: the middle cell only
// short-cuts them. Two cells touch when they are next to each other around the ring, or two
// apart with the diagonal cell between them.
constexpr std::array<bool, 256> kShortCuts = [] {
    std::array<bool, 256> shortCuts{};
    for (unsigned k = 0; k < 8; ++k) {
        shortCuts[(1u << k) | (1u << ((k + 1) % 8))] = true;
        if (k % 2 == 0)
            shortCuts[(1u << k) | (1u << ((k + 2) % 8))] = true;
    }
    return shortCuts;
}();

// The cells of word i whose two touching neighbours could be all they have, all 64 at once:
// two such neighbours are never in opposite columns or rows. Leaves out the cells inside
// lines, most of a skeleton. A cell whose neighbours change later is looked at again anyway.
Word MaybeShortCuts(const BitGrid& grid, std::size_t i) {
    const Word self = grid.words()[i];
    if (self == 0)
        return 0;
    const NeighbourWords n = NeighbourWordsAt(grid, i);
    const Word left = n.west | n.northWest | n.southWest;
    const Word right = n.east | n.northEast | n.southEast;
    const Word top = n.north | n.northWest | n.northEast;
    const Word bottom = n.south | n.southWest | n.southEast;
    return self & ~(left & right) & ~(top & bottom);
}

// What the staircase removal leaves: the two outer cells of a step whose corner something else
// hangs on, such as the tip of a line ending in a triangle. Sequential, so that of two such
// cells that short-cut each other only one goes.
bool RemoveShortCuts(BinaryGrid& grid, RowChanges& changes) {
    const std::uint32_t since = changes.start(RowChanges::ShortCuts);
    std::vector<std::pair<int, int>> pending;
    bool removed = false;
    const auto removeIfShortCut = [&](int x, int y) {
        const unsigned ring = Neighbourhood(grid, x, y);
        if (!kShortCuts[ring])
            return;
        grid.set(x, y, false);
        changes.removedIn(y);
        removed = true;
        // Their own neighbourhoods have changed.
        for (int k = 0; k < 8; ++k)
            if ((ring >> k) & 1u)
                pending.emplace_back(x + kStepX[k], y + kStepY[k]);
    };
    for (int y = 0; y < grid.height(); ++y) {
        if (!changes.touched(y, since))
            continue;
        for (int w = 0; w < grid.wordsPerRow(); ++w)
            for (Word cells = MaybeShortCuts(grid, grid.wordIndex(y, w)); cells != 0;
                 cells &= cells - 1) {
                const int x = w * BitGrid::kBitsPerWord + std::countr_zero(cells);
                if (!IsSet(grid, x, y))
                    continue;
                removeIfShortCut(x, y);
                while (!pending.empty()) {
                    const auto [px, py] = pending.back();
                    pending.pop_back();
                    if (IsSet(grid, px, py))
                        removeIfShortCut(px, py);
                }
            }
    }
    return removed;
}

void RemoveUntilMinimal(BinaryGrid& skeleton, RowChanges& changes) {
    // What one round removes can leave a new corner next to it, rarely.
    for (bool removed = true; removed;) {
        const bool upper = RemoveStaircaseCorners(skeleton, true, changes);
        const bool lower = RemoveStaircaseCorners(skeleton, false, changes);
        removed = RemoveShortCuts(skeleton, changes) || upper || lower;
    }
}

} // namespace

void MakeMinimal(BinaryGrid& skeleton) {
    RowChanges changes(skeleton.height());
    RemoveUntilMinimal(skeleton, changes);
}

void MakeMinimalAfterClearing(BinaryGrid& skeleton, const std::vector<bool>& clearedRows) {
    RowChanges changes(clearedRows);
    RemoveUntilMinimal(skeleton, changes);
}

} // namespace skel
