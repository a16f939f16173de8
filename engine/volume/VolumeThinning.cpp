#include "VolumeThinning.h"

#include "PassKernels.h"
#include "PlaneProgress.h"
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

// Threads take a plane at a time. Words are sent to the kernels kWordsPerRun at once; fewer
// words to visit than kWorthwhileWords stay on one thread, where waking a second thread would
// cost more than it saves.
constexpr std::size_t kWordsPerRun = 256;
constexpr std::size_t kWorthwhileWords = 2048;
// A sweep tells the plane after it how far it is every few rows, not every row: each telling
// moves a cache line from one core to the other and back.
constexpr std::uint32_t kRowsPerPublish = 32;

// The word beside each word on a direction's side, read alike for every direction: bits
// shifted in from the word before or after along x, or the word across a row or plane.
struct Outside {
    std::ptrdiff_t low, high;
    int right, left;

    // The voxels of *centre whose neighbour on the direction's side is background. Every word of
    // the volume's planes has its neighbours in the padding at worst.
    Word borderOf(const Word* centre) const {
        return *centre & ~((centre[low] >> right) | (centre[high] << left));
    }
};

Outside OutsideOf(const Direction& direction, std::ptrdiff_t rowStride,
                  std::ptrdiff_t sliceStride) {
    if (direction.dx > 0)
        return {0, 1, 1, 63};
    if (direction.dx < 0)
        return {-1, 0, 63, 1};
    const std::ptrdiff_t across = direction.dy * rowStride + direction.dz * sliceStride;
    return {across, across, 0, 0};
}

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
          planes_(static_cast<std::size_t>(volume.depth())),
          team_(team), changed_{WordMarks(volume.wordCount()), WordMarks(volume.wordCount()),
                                WordMarks(volume.wordCount()), WordMarks(volume.wordCount()),
                                WordMarks(volume.wordCount()), WordMarks(volume.wordCount())},
          occupied_(volume.wordCount()), near_(volume.wordCount()), grown_(volume.wordCount()),
          directions_(volume.depth() == 1 ? 4 : kDirections.size()), found_(planes_ + 2),
          hoods_(planes_ + 2), removedIn_(planes_ + 2), progress_(planes_ + 2),
          foundPlanes_(planes_ + 2) {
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
            removedPerIteration.back() +=
                thinOnce(visit, changed_[direction], kDirections[direction]);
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

    // Planes are numbered as the padded volume numbers them, from 1 to planes_.
    std::size_t firstWordOf(std::size_t plane) const {
        return plane * static_cast<std::size_t>(sliceStride_);
    }

    // Finds the direction's candidates against the volume as it stood before the direction and
    // removes them one by one in raster order, each unless its remaining neighbours fall apart
    // without it by then. Returns how many went; changed gets their words. The words before a
    // voxel's must be as the order leaves them and those after it still as before the
    // direction. A voxel's re-check reads the words of its own row and the rows on either side,
    // in its own plane and the planes on either side, and writes its own word; so planes can be
    // swept side by side on several threads, each row of a plane once the plane before has
    // finished that row and the next, which keeps the plane after at least two rows behind and
    // so off every row read. The result is the raster order's whatever the threads. Finding a
    // plane reads it and the planes on either side, so a plane is swept only once it and the
    // planes on either side are found: the plane after directly, the plane before through its
    // sweep, which every sweep of a plane waits for before it writes. A thread about to sweep a
    // plane first finds the plane as many ahead as there are threads, most often the next it
    // sweeps, so that a plane is mostly found and swept on one core, its words and candidates
    // still in that core's cache.
    std::int64_t thinOnce(const WordMarks& visit, WordMarks& changed, const Direction& direction) {
        changed.clear();
        const int threads = team_.threadsFor(visit.count(), kWorthwhileWords);
        const bool shared = threads > 1;
        if (shared) {
            progress_.restart();
            foundPlanes_.restart();
        }
        const PassKernels& kernels = ActiveKernels();
        const auto ahead = static_cast<std::size_t>(threads);
        for (std::size_t plane = 1; plane <= std::min(ahead, planes_); ++plane) {
            findCandidates(visit, plane, direction, kernels);
            if (shared)
                foundPlanes_.publish(plane, PlaneProgress::kAllRows);
        }
        team_.forEach(planes_, threads, [&](std::size_t item) {
            const std::size_t plane = item + 1;
            if (plane + ahead <= planes_) {
                findCandidates(visit, plane + ahead, direction, kernels);
                if (shared)
                    foundPlanes_.publish(plane + ahead, PlaneProgress::kAllRows);
            }
            if (shared) {
                foundPlanes_.await(plane, PlaneProgress::kAllRows);
                if (plane < planes_)
                    foundPlanes_.await(plane + 1, PlaneProgress::kAllRows);
            }
            removedIn_[plane] = sweep(plane, changed, direction, shared);
        });
        std::int64_t removed = 0;
        for (std::size_t plane = 1; plane <= planes_; ++plane)
            removed += removedIn_[plane];
        return removed;
    }

    // The candidates among plane's words to visit, against the volume as it stands.
    void findCandidates(const WordMarks& visit, std::size_t plane, const Direction& direction,
                        const PassKernels& kernels) {
        std::vector<Candidates>& found = found_[plane];
        found.clear();
        hoods_[plane].clear();
        // Most words visited hold no border voxel of the direction, inside a shape or beside
        // it: one word read or two say so before the 27 are. The kernels take the rest a run
        // at a time across the plane's rows, as a short run ends in words judged one by one.
        std::array<std::size_t, kWordsPerRun> bordered;
        std::size_t count = 0;
        const Outside outside = OutsideOf(direction, rowStride_, sliceStride_);
        visit.forEachKeptIn(
            firstWordOf(plane), firstWordOf(plane + 1),
            [&](std::size_t index) { return outside.borderOf(words_ + index) != 0; },
            [&](std::size_t index) {
                bordered[count++] = index;
                if (count == kWordsPerRun) {
                    judge(bordered.data(), count, direction, kernels, found, hoods_[plane]);
                    count = 0;
                }
            });
        judge(bordered.data(), count, direction, kernels, found, hoods_[plane]);
    }

    // Appends to found the candidates of the `count` words at bordered, at most kWordsPerRun,
    // and to hoods the neighbourhoods of those to be re-checked.
    void judge(const std::size_t* bordered, std::size_t count, const Direction& direction,
               const PassKernels& kernels, std::vector<Candidates>& found,
               std::vector<voxel::Hood>& hoods) const {
        if (count == 0)
            return;
        std::array<Word, kWordsPerRun> attached, unsettled;
        const int toward[3] = {direction.dx, direction.dy, direction.dz};
        kernels.borderCandidatesAt(words_, bordered, count, rowStride_, sliceStride_, toward,
                                   attached.data(), unsettled.data());
        // Room for the whole run before it is filled; a plane's list grows over many runs.
        if (found.capacity() < found.size() + count)
            found.reserve(std::max(2 * found.capacity(), found.size() + count));
        const int behind = voxel::BitOf(-direction.dx, -direction.dy, -direction.dz);
        for (std::size_t k = 0; k < count; ++k) {
            Word bits = attached[k];
            for (Word maybe = unsettled[k]; maybe != 0; maybe &= maybe - 1) {
                const int bit = std::countr_zero(maybe);
                const voxel::Hood hood =
                    voxel::GatherHood(words_ + bordered[k], bit, rowStride_, sliceStride_);
                if (voxel::NeighboursConnected(hood, behind)) {
                    bits |= Word{1} << bit;
                    hoods.push_back(hood);
                }
            }
            if (bits != 0)
                found.push_back({bordered[k], bits, attached[k]});
        }
    }

    // Removes plane's candidates in raster order; when shared, other threads sweep the planes
    // on either side at the same time. Returns how many went.
    std::int64_t sweep(std::size_t plane, WordMarks& changed, const Direction& direction,
                       bool shared) {
        const int behind = voxel::BitOf(-direction.dx, -direction.dy, -direction.dz);
        const auto rowStride = static_cast<std::size_t>(rowStride_);
        std::uint32_t row = 0;
        std::size_t rowEnd = firstWordOf(plane) + rowStride;
        std::uint32_t finalBefore = plane == 1 ? PlaneProgress::kAllRows : 0;
        std::uint32_t published = 0;
        // Marks go to the shared blocks once a block is left, as neighbouring planes share
        // the blocks at their ends.
        std::size_t block = 0;
        std::uint64_t marks = 0;
        std::int64_t removed = 0;
        const voxel::Hood* found = hoods_[plane].data();
        for (const Candidates& candidates : found_[plane]) {
            if (candidates.index >= rowEnd) {
                do {
                    ++row;
                    rowEnd += rowStride;
                } while (candidates.index >= rowEnd);
                if (shared && row >= published + kRowsPerPublish) {
                    progress_.publish(plane, row);
                    published = row;
                }
            }
            if (shared && finalBefore < row + 2)
                finalBefore = progress_.await(plane - 1, row + 2);
            Word* centre = words_ + candidates.index;
            const Word before = *centre;
            Word gone = candidates.attached;
            for (Word others = candidates.bits & ~candidates.attached; others != 0;
                 others &= others - 1) {
                const int bit = std::countr_zero(others);
                *centre = before & ~(gone & ((Word{1} << bit) - 1));
                // Neighbours as they were when found were connected; most often some went since.
                const voxel::Hood hood = voxel::GatherHood(centre, bit, rowStride_, sliceStride_);
                if (hood == *found++ || voxel::NeighboursConnected(hood, behind))
                    gone |= Word{1} << bit;
            }
            *centre = before & ~gone;
            if (gone != 0) {
                if (candidates.index / 64 != block) {
                    if (marks != 0)
                        changed.markShared(block, marks);
                    block = candidates.index / 64;
                    marks = 0;
                }
                marks |= std::uint64_t{1} << (candidates.index % 64);
                removed += CountCells(gone);
            }
        }
        if (marks != 0)
            changed.markShared(block, marks);
        if (shared)
            progress_.publish(plane, PlaneProgress::kAllRows);
        return removed;
    }

    Word* words_;
    std::ptrdiff_t rowStride_;
    std::ptrdiff_t sliceStride_;
    std::size_t planes_;
    ThreadTeam& team_;
    // The words each of the last six passes changed, by pass number modulo 6.
    std::array<WordMarks, 6> changed_;
    // The words holding voxels at the start, all visited in the first iteration.
    WordMarks occupied_;
    WordMarks near_;
    WordMarks grown_;
    std::size_t directions_;
    // Each plane's candidates, the neighbourhoods its candidates to re-check had when found (in
    // their order) and how many candidates its last sweep removed.
    std::vector<std::vector<Candidates>> found_;
    std::vector<std::vector<voxel::Hood>> hoods_;
    std::vector<std::int64_t> removedIn_;
    // How many rows of each plane are swept, and which planes are found.
    PlaneProgress progress_;
    PlaneProgress foundPlanes_;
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
