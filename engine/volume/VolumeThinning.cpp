#include "VolumeThinning.h"

#include "PassKernels.h"
#include "VoxelNeighbourhood.h"
#include "WordMarks.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>

namespace skel {
namespace {

using Word = BitVolume::Word;

// A border voxel of direction (dx, dy, dz) is an object voxel whose neighbour at that offset is
// background. The paper names its six directions but leaves their order, and the order in
// which a direction's candidates are re-checked, to the implementation. Against scikit-image's
// skeletonize_3d on thousands of small random volumes only this order agrees with it voxel for
// voxel: -y, +y, +x, -x, +z, -z (x the fastest axis of the array, z the slowest), the
// candidates re-checked in raster order. The same experiments settled the rest: an end point
// has exactly one of its 26 neighbours, voxels outside the volume are background, and the
// re-check tests only that the remaining neighbours form at most one 26-connected piece (no
// Euler test and no end-point test), so that a voxel left alone by its neighbours' removal in
// the same direction goes too and a small enough shape can vanish entirely. A volume one slice
// deep is thinned in its plane alone, without the two directions across it: so it thins as
// scikit-image thins a 2-D picture, which it takes as such a volume, and unlike the same slice
// with background on either side.
struct Direction {
    int dx, dy, dz;
};
constexpr std::array<Direction, 6> kDirections{{
    {0, -1, 0},
    {0, 1, 0},
    {1, 0, 0},
    {-1, 0, 0},
    {0, 0, 1},
    {0, 0, -1},
}};

// Words are handed to threads in runs of kBlocksPerItem blocks of marks, kWordsPerItem words;
// fewer words to visit than kWorthwhileWords stay on one thread.
constexpr std::size_t kBlocksPerItem = 4;
constexpr std::size_t kWordsPerItem = 64 * kBlocksPerItem;
constexpr std::size_t kWorthwhileWords = 2048;

// A word's candidates; those in `attached` need no re-check (see BorderCandidatesOf).
struct Candidates {
    std::size_t index;
    Word bits;
    Word attached;
};

class Thinner {
public:
    Thinner(BitVolume& volume, ThreadTeam& team)
        : words_(volume.words()), rowStride_(static_cast<std::ptrdiff_t>(volume.rowStride())),
          sliceStride_(static_cast<std::ptrdiff_t>(volume.sliceStride())),
          team_(team), changed_{WordMarks(volume.wordCount()), WordMarks(volume.wordCount()),
                                WordMarks(volume.wordCount()), WordMarks(volume.wordCount()),
                                WordMarks(volume.wordCount()), WordMarks(volume.wordCount())},
          occupied_(volume.wordCount()), near_(volume.wordCount()), grown_(volume.wordCount()),
          directions_(volume.depth() == 1 ? 4 : kDirections.size()) {
        for (std::size_t index = 0; index < volume.wordCount(); ++index)
            if (words_[index] != 0)
                occupied_.mark(index);
    }

    std::vector<std::int64_t> run() {
        std::vector<std::int64_t> removedPerIteration;
        for (std::size_t pass = 0;; ++pass) {
            const std::size_t direction = pass % directions_;
            if (direction == 0) {
                if (pass > 0 && removedPerIteration.back() == 0)
                    break;
                removedPerIteration.push_back(0);
            }
            const WordMarks& visit = pass < directions_ ? occupied_ : nearChanges();
            findCandidates(visit, kDirections[direction]);
            removedPerIteration.back() +=
                removeCandidates(changed_[direction], kDirections[direction]);
        }
        return removedPerIteration;
    }

private:
    // A word's candidates depend only on the 27 words around it, and a candidate kept by its
    // re-check was kept because a neighbour went before it; so a word none of whose 27 words
    // changed since this direction's last pass has no candidates now.
    // Padding words may be marked too; they hold no voxels, so they have no candidates.
    const WordMarks& nearChanges() {
        near_.clear();
        for (const WordMarks& changed : changed_)
            near_.add(changed);
        grown_ = near_;
        grown_.addShifted(near_, 1);
        near_ = grown_;
        near_.addShifted(grown_, static_cast<std::size_t>(rowStride_));
        grown_ = near_;
        grown_.addShifted(near_, static_cast<std::size_t>(sliceStride_));
        return grown_;
    }

    // The candidates of the words to visit, in their order, against the volume as it stands.
    void findCandidates(const WordMarks& visit, const Direction& direction) {
        const int threads = team_.threadsFor(visit.count(), kWorthwhileWords);
        const std::size_t items = (visit.blockCount() + kBlocksPerItem - 1) / kBlocksPerItem;
        if (found_.size() < items) {
            found_.resize(items);
        }
        const PassKernels& kernels = ActiveKernels();
        team_.forEach(items, threads, [&](std::size_t item) {
            std::array<std::size_t, kWordsPerItem> bordered;
            const std::size_t borderedCount =
                withBorder(visit, item * kBlocksPerItem,
                           std::min(visit.blockCount(), (item + 1) * kBlocksPerItem), direction,
                           bordered.data());
            std::array<Word, kWordsPerItem> attached, unsettled;
            const int toward[3] = {direction.dx, direction.dy, direction.dz};
            kernels.borderCandidatesAt(words_, bordered.data(), borderedCount, rowStride_,
                                       sliceStride_, toward, attached.data(), unsettled.data());
            std::vector<Candidates>& found = found_[item];
            found.clear();
            found.reserve(borderedCount); // at once: growing by doubling was a tenth of the time
            const int behind = voxel::BitOf(-direction.dx, -direction.dy, -direction.dz);
            for (std::size_t k = 0; k < borderedCount; ++k) {
                Word bits = attached[k];
                for (Word maybe = unsettled[k]; maybe != 0; maybe &= maybe - 1) {
                    const int bit = std::countr_zero(maybe);
                    if (voxel::NeighboursConnected(
                            voxel::GatherHood(words_ + bordered[k], bit, rowStride_, sliceStride_),
                            behind))
                        bits |= Word{1} << bit;
                }
                if (bits != 0)
                    found.push_back({bordered[k], bits, attached[k]});
            }
        });
        items_ = items;
    }

    // Copies to bordered the indices of the words marked in visit's blocks first to end - 1
    // that hold a border voxel of the direction, in their order, and returns how many. Most
    // words visited have none, inside a shape or beside it: one word read or two say so before
    // the 27 are.
    std::size_t withBorder(const WordMarks& visit, std::size_t first, std::size_t end,
                           const Direction& direction, std::size_t* bordered) const {
        std::size_t kept = 0;
        visit.forEachIn(first, end, [&](std::size_t index) {
            const Word* centre = words_ + index;
            if (*centre == 0) // padding words among them, whose neighbours may not all exist
                return;
            Word outside = 0;
            if (direction.dx > 0)
                outside = (centre[0] >> 1) | (centre[1] << 63);
            else if (direction.dx < 0)
                outside = (centre[0] << 1) | (centre[-1] >> 63);
            else
                outside = centre[direction.dy * rowStride_ + direction.dz * sliceStride_];
            bordered[kept] = index;
            kept += (*centre & ~outside) != 0 ? 1 : 0;
        });
        return kept;
    }

    // Removes the direction's candidates one by one in raster order, each unless its remaining
    // neighbours fall apart without it by then. Returns how many went; changed gets their words.
    // Words are taken in raster order, so the words before a voxel's are as the order leaves
    // them and those after it still as before the direction; within its own word the bits below
    // it are settled first. Attached candidates go whatever went before them.
    std::int64_t removeCandidates(WordMarks& changed, const Direction& direction) {
        changed.clear();
        std::int64_t removed = 0;
        const int behind = voxel::BitOf(-direction.dx, -direction.dy, -direction.dz);
        for (std::size_t item = 0; item < items_; ++item)
            for (const Candidates& candidates : found_[item]) {
                Word* centre = words_ + candidates.index;
                const Word before = *centre;
                Word gone = candidates.attached;
                for (Word others = candidates.bits & ~candidates.attached; others != 0;
                     others &= others - 1) {
                    const int bit = std::countr_zero(others);
                    *centre = before & ~(gone & ((Word{1} << bit) - 1));
                    if (voxel::NeighboursConnected(
                            voxel::GatherHood(centre, bit, rowStride_, sliceStride_), behind))
                        gone |= Word{1} << bit;
                }
                *centre = before & ~gone;
                if (gone != 0) {
                    changed.mark(candidates.index);
                    removed += std::popcount(gone);
                }
            }
        return removed;
    }

    Word* words_;
    std::ptrdiff_t rowStride_;
    std::ptrdiff_t sliceStride_;
    ThreadTeam& team_;
    // The words each of the last six passes changed, by pass number modulo 6.
    std::array<WordMarks, 6> changed_;
    // The words holding voxels at the start, all visited in the first iteration.
    WordMarks occupied_;
    WordMarks near_;
    WordMarks grown_;
    std::size_t directions_;
    // The candidates each item found.
    std::vector<std::vector<Candidates>> found_;
    std::size_t items_ = 0;
};

} // namespace

std::vector<std::int64_t> ThinVolume(BitVolume& volume, int threads) {
    ThreadTeam team(threads);
    return ThinVolume(volume, team);
}

std::vector<std::int64_t> ThinVolume(BitVolume& volume, ThreadTeam& team) {
    return Thinner(volume, team).run();
}

} // namespace skel
