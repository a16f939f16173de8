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

// Words are handed to threads in runs of at most kWordsPerItem, at least four per thread;
// fewer words to visit than kWorthwhileWords stay on one thread.
constexpr std::size_t kWordsPerItem = 256;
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
          near_(volume.wordCount()), grown_(volume.wordCount()),
          directions_(volume.depth() == 1 ? 4 : kDirections.size()) {
        for (int z = 0; z < volume.depth(); ++z)
            for (int y = 0; y < volume.height(); ++y)
                for (int w = 0; w < volume.wordsPerRow(); ++w)
                    if (const std::size_t index = volume.wordIndex(z, y, w); words_[index] != 0)
                        occupied_.push_back(index);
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
            const std::vector<std::size_t>& visit = pass < directions_ ? occupied_ : nearChanges();
            findCandidates(visit, kDirections[direction]);
            removedPerIteration.back() +=
                removeInOrder(changed_[direction], kDirections[direction]);
        }
        return removedPerIteration;
    }

private:
    // A word's candidates depend only on the 27 words around it, and a candidate kept by its
    // re-check was kept because a neighbour went before it; so a word none of whose 27 words
    // changed since this direction's last pass has no candidates now.
    // Padding words may be listed too; they hold no voxels, so they have no candidates.
    const std::vector<std::size_t>& nearChanges() {
        near_.clear();
        for (const WordMarks& changed : changed_)
            near_.add(changed);
        grown_ = near_;
        grown_.addShifted(near_, 1);
        near_ = grown_;
        near_.addShifted(grown_, static_cast<std::size_t>(rowStride_));
        grown_ = near_;
        grown_.addShifted(near_, static_cast<std::size_t>(sliceStride_));
        nearChanges_.clear();
        grown_.forEach([&](std::size_t index) { nearChanges_.push_back(index); });
        return nearChanges_;
    }

    // The candidates of the words to visit, in their order, against the volume as it stands.
    void findCandidates(const std::vector<std::size_t>& visit, const Direction& direction) {
        const int threads = team_.threadsFor(visit.size(), kWorthwhileWords);
        const std::size_t perItem = std::clamp<std::size_t>(
            visit.size() / (4 * static_cast<std::size_t>(threads)), 1, kWordsPerItem);
        const std::size_t items = (visit.size() + perItem - 1) / perItem;
        if (found_.size() < items)
            found_.resize(items);
        const PassKernels& kernels = ActiveKernels();
        team_.forEach(items, threads, [&](std::size_t item) {
            const std::size_t first = item * perItem;
            const std::size_t count = std::min(visit.size(), first + perItem) - first;
            std::array<std::size_t, kWordsPerItem> bordered;
            const std::size_t borderedCount =
                withBorder(visit.data() + first, count, direction, bordered.data());
            std::array<Word, kWordsPerItem> attached, unsettled;
            const int toward[3] = {direction.dx, direction.dy, direction.dz};
            kernels.borderCandidatesAt(words_, bordered.data(), borderedCount, rowStride_,
                                       sliceStride_, toward, attached.data(), unsettled.data());
            std::vector<Candidates>& found = found_[item];
            found.clear();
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

    // Copies to bordered the indices of the words that hold a border voxel of the direction, in
    // their order, and returns how many. Most words visited have none, inside a shape or beside
    // it: one word read or two say so before the 27 are.
    std::size_t withBorder(const std::size_t* indices, std::size_t count,
                           const Direction& direction, std::size_t* bordered) const {
        std::size_t kept = 0;
        for (std::size_t k = 0; k < count; ++k) {
            const Word* centre = words_ + indices[k];
            if (*centre == 0) // padding words among them, whose neighbours may not all exist
                continue;
            Word outside = 0;
            if (direction.dx > 0)
                outside = (centre[0] >> 1) | (centre[1] << 63);
            else if (direction.dx < 0)
                outside = (centre[0] << 1) | (centre[-1] >> 63);
            else
                outside = centre[direction.dy * rowStride_ + direction.dz * sliceStride_];
            bordered[kept] = indices[k];
            kept += (*centre & ~outside) != 0 ? 1 : 0;
        }
        return kept;
    }

    // The order-dependent part: each candidate in raster order goes unless its remaining
    // neighbours fall apart without it. Returns how many went; changed gets their words.
    std::int64_t removeInOrder(WordMarks& changed, const Direction& direction) {
        changed.clear();
        const int behind = voxel::BitOf(-direction.dx, -direction.dy, -direction.dz);
        std::int64_t removed = 0;
        for (std::size_t item = 0; item < items_; ++item)
            for (const Candidates& candidates : found_[item]) {
                Word* centre = words_ + candidates.index;
                Word bits = candidates.bits & ~candidates.attached, gone = candidates.attached;
                *centre &= ~gone;
                while (bits != 0) {
                    const int bit = std::countr_zero(bits);
                    bits &= bits - 1;
                    const Word mask = Word{1} << bit;
                    *centre &= ~mask;
                    if (voxel::NeighboursConnected(
                            voxel::GatherHood(centre, bit, rowStride_, sliceStride_), behind))
                        gone |= mask;
                    else
                        *centre |= mask;
                }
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
    std::vector<std::size_t> occupied_;
    // The words each of the last six passes changed, by pass number modulo 6.
    std::array<WordMarks, 6> changed_;
    WordMarks near_;
    WordMarks grown_;
    std::vector<std::size_t> nearChanges_;
    std::size_t directions_;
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
