#include "VolumeThinning.h"

#include "BandProgress.h"
#include "PassKernels.h"
#include "VoxelNeighbourhood.h"
#include "WordMarks.h"

#include <algorithm>
#include <array>
#include <bit>
#include <chrono>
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

// Words are sent to the kernels kWordsPerRun at once; fewer words to visit than
// kWorthwhileWords stay on one thread, where waking a second thread would cost more than it
// saves.
constexpr std::size_t kWordsPerRun = 256;
constexpr std::size_t kWorthwhileWords = 2048;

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
          rows_(static_cast<std::size_t>(volume.height())),
          team_(team), changed_{WordMarks(volume.wordCount()), WordMarks(volume.wordCount()),
                                WordMarks(volume.wordCount()), WordMarks(volume.wordCount()),
                                WordMarks(volume.wordCount()), WordMarks(volume.wordCount())},
          occupied_(volume.wordCount()), near_(volume.wordCount()), grown_(volume.wordCount()),
          directions_(volume.depth() == 1 ? 4 : kDirections.size()),
          bands_(static_cast<std::size_t>(team.size())),
          progress_(static_cast<std::size_t>(team.size())) {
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
    // A band's rows, as the padded volume numbers them, its candidates and the neighbourhoods
    // its candidates to re-check had when found (in their order) for the planes found and not
    // yet swept, by plane number modulo kSlots, how many candidates its sweeps removed, and the
    // time they took, waiting and not. A cache line or more each, as each is written by its own
    // thread.
    using Clock = std::chrono::steady_clock;
    static constexpr std::size_t kSlots = 3;
    struct alignas(64) Band {
        std::size_t firstRow = 0, endRow = 0;
        std::array<std::vector<Candidates>, kSlots> found;
        std::array<std::vector<voxel::Hood>, kSlots> hoods;
        std::int64_t removed = 0;
        Clock::duration waited{}, busy{};
    };

    // A word's candidates depend only on the 27 words around it, and a candidate kept by its
    // re-check was kept because a neighbour went before it; so a word none of whose 27 words
    // changed since this direction's last pass has no candidates now.
    // Padding words may be marked too; they hold no voxels, so they have no candidates.
    const WordMarks& nearChanges() {
        near_.setUnion(changed_);
        grown_.setSpread(near_, 1);
        near_.setSpread(grown_, static_cast<std::size_t>(rowStride_));
        grown_.setSpread(near_, static_cast<std::size_t>(sliceStride_));
        return grown_;
    }

    // Planes are numbered as the padded volume numbers them, from 1 to planes_.
    std::size_t firstWordOf(std::size_t plane) const {
        return plane * static_cast<std::size_t>(sliceStride_);
    }

    // The first word of row `row` of plane, both as the padded volume numbers them.
    std::size_t firstWordOf(std::size_t plane, std::size_t row) const {
        return firstWordOf(plane) + row * static_cast<std::size_t>(rowStride_);
    }

    // Finds the direction's candidates against the volume as it stood before the direction and
    // removes them one by one in raster order, each unless its remaining neighbours fall apart
    // without it by then. Returns how many went; changed gets their words. The words before a
    // voxel's must be as the order leaves them and those after it still as before the
    // direction. A voxel's re-check reads the words of its own row and the rows on either side,
    // in its own plane and the planes on either side, and writes its own word; so a row of a
    // plane can be swept once the row before it and the next row of the plane before are. On
    // several threads each takes a band of rows through every plane, the band before it a plane
    // or so ahead: a band's first row waits for the band before to finish the plane, its last
    // row for the band after to finish its first row of the plane before. The result is the
    // raster order's whatever the threads. Only the rows at a band's edges move between cores;
    // a thread to a plane instead had every word a sweep wrote fetched from the core that had
    // just read it, finding the next plane, and two threads did little better than one.
    std::int64_t thinOnce(const WordMarks& visit, WordMarks& changed, const Direction& direction) {
        changed.clear();
        const int wanted = team_.threadsFor(visit.count(), kWorthwhileWords);
        const int bands =
            wanted > 1 ? team_.together(std::min(wanted, static_cast<int>(rows_))) : 1;
        const auto count = static_cast<std::size_t>(bands);
        if (count != laidOut_) {
            for (std::size_t band = 0; band < count; ++band) {
                bands_[band].firstRow = 1 + band * rows_ / count;
                bands_[band].endRow = 1 + (band + 1) * rows_ / count;
            }
            laidOut_ = count;
        }
        if (bands > 1)
            progress_.restart();
        team_.forEach(count, bands, [&](std::size_t band) {
            Band& rows = bands_[band];
            const Clock::time_point start = Clock::now();
            rows.waited = {};
            try {
                rows.removed = thinBand(visit, changed, direction, band, count);
            } catch (...) {
                progress_.publish(band, BandProgress::kDone);
                throw;
            }
            rows.busy = Clock::now() - start - rows.waited;
        });
        std::int64_t removed = 0;
        for (std::size_t band = 0; band < count; ++band)
            removed += bands_[band].removed;
        if (count > 1)
            rebalance(count);
        return removed;
    }

    // Moves the bands' edges halfway towards where each band would have taken as long as the
    // others, were its time spread evenly over its rows. A band waits for the bands beside it
    // every plane, so the slowest sets the pace; and on blobs, bands of equal rows took times
    // a tenth apart, though their words were within a fiftieth.
    void rebalance(std::size_t count) {
        double total = 0;
        for (std::size_t band = 0; band < count; ++band)
            total += std::chrono::duration<double>(bands_[band].busy).count();
        if (!(total > 0))
            return;
        edges_.assign(count + 1, 1);
        edges_[count] = rows_ + 1;
        double before = 0;
        std::size_t band = 0;
        for (std::size_t edge = 1; edge < count; ++edge) {
            const double share = total * static_cast<double>(edge) / static_cast<double>(count);
            double taken = std::chrono::duration<double>(bands_[band].busy).count();
            while (band + 1 < count && before + taken < share) {
                before += taken;
                taken = std::chrono::duration<double>(bands_[++band].busy).count();
            }
            const Band& rows = bands_[band];
            const double part = taken > 0 ? std::min(1.0, (share - before) / taken) : 0.5;
            const double even = static_cast<double>(rows.firstRow) +
                                part * static_cast<double>(rows.endRow - rows.firstRow);
            const double moved = (static_cast<double>(bands_[edge].firstRow) + even) / 2;
            edges_[edge] = std::clamp(static_cast<std::size_t>(moved + 0.5), edges_[edge - 1] + 1,
                                      rows_ + 1 - (count - edge));
        }
        for (std::size_t edge = 0; edge < count; ++edge) {
            bands_[edge].firstRow = edges_[edge];
            bands_[edge].endRow = edges_[edge + 1];
        }
    }

    // Finds and sweeps the band's candidates plane by plane. Finding a band of a plane reads the
    // band's rows and the rows on either side in the plane and the planes on either side, so it
    // must come before the bands on either side sweep those rows: before the band's own sweep of
    // the plane before, as the band before sweeps its last row of a plane only once this band
    // has swept its first row of the plane before that, or found the first planes.
    std::int64_t thinBand(const WordMarks& visit, WordMarks& changed, const Direction& direction,
                          std::size_t band, std::size_t bands) {
        const PassKernels& kernels = ActiveKernels();
        const std::size_t ahead = bands > 1 ? 2 : 1;
        for (std::size_t plane = 1; plane <= std::min(ahead, planes_); ++plane)
            findCandidates(visit, band, plane, direction, kernels);
        if (bands > 1)
            progress_.publish(band, FirstRowSwept(0));
        std::int64_t removed = 0;
        for (std::size_t plane = 1; plane <= planes_; ++plane) {
            if (plane + ahead <= planes_)
                findCandidates(visit, band, plane + ahead, direction, kernels);
            removed += sweep(band, bands, plane, changed, direction);
        }
        return removed;
    }

    // The candidates among the band's words of plane to visit, against the volume as it stands.
    void findCandidates(const WordMarks& visit, std::size_t band, std::size_t plane,
                        const Direction& direction, const PassKernels& kernels) {
        Band& rows = bands_[band];
        std::vector<Candidates>& found = rows.found[plane % kSlots];
        std::vector<voxel::Hood>& hoods = rows.hoods[plane % kSlots];
        found.clear();
        hoods.clear();
        // Most words visited hold no border voxel of the direction, inside a shape or beside
        // it: one word read or two say so before the 27 are. The kernels take the rest a run
        // at a time across the band's rows, as a short run ends in words judged one by one.
        std::array<std::size_t, kWordsPerRun> bordered;
        std::size_t count = 0;
        const Outside outside = OutsideOf(direction, rowStride_, sliceStride_);
        visit.forEachKeptIn(
            firstWordOf(plane, rows.firstRow), firstWordOf(plane, rows.endRow),
            [&](std::size_t index) { return outside.borderOf(words_ + index) != 0; },
            [&](std::size_t index) {
                bordered[count++] = index;
                if (count == kWordsPerRun) {
                    judge(bordered.data(), count, direction, kernels, found, hoods);
                    count = 0;
                }
            });
        judge(bordered.data(), count, direction, kernels, found, hoods);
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

    // Removes the band's candidates of plane in raster order; other threads sweep the bands on
    // either side at the same time. Returns how many went.
    std::int64_t sweep(std::size_t band, std::size_t bands, std::size_t plane, WordMarks& changed,
                       const Direction& direction) {
        const int behind = voxel::BitOf(-direction.dx, -direction.dy, -direction.dz);
        Band& rows = bands_[band];
        const bool shared = bands > 1;
        const std::size_t first = firstWordOf(plane, rows.firstRow);
        const std::size_t end = firstWordOf(plane, rows.endRow);
        const std::size_t secondRow = first + static_cast<std::size_t>(rowStride_);
        const std::size_t lastRow = end - static_cast<std::size_t>(rowStride_);
        bool before = band == 0, after = band + 1 == bands, told = !shared;
        // Marks go to the blocks shared with other bands once a block is left.
        std::size_t block = 0;
        std::uint64_t marks = 0;
        std::int64_t removed = 0;
        const voxel::Hood* found = rows.hoods[plane % kSlots].data();
        for (const Candidates& candidates : rows.found[plane % kSlots]) {
            if (!told && candidates.index >= secondRow) {
                progress_.publish(band, FirstRowSwept(plane));
                told = true;
            }
            if (!before && candidates.index < secondRow) {
                await(band - 1, Swept(plane), rows);
                before = true;
            }
            if (!after && candidates.index >= lastRow) {
                await(band + 1, FirstRowSwept(plane - 1), rows);
                after = true;
            }
            Word* centre = words_ + candidates.index;
            const Word was = *centre;
            Word gone = candidates.attached;
            for (Word others = candidates.bits & ~candidates.attached; others != 0;
                 others &= others - 1) {
                const int bit = std::countr_zero(others);
                *centre = was & ~(gone & ((Word{1} << bit) - 1));
                // Neighbours as they were when found were connected; most often some went since.
                const voxel::Hood hood = voxel::GatherHood(centre, bit, rowStride_, sliceStride_);
                if (hood == *found++ || voxel::NeighboursConnected(hood, behind))
                    gone |= Word{1} << bit;
            }
            *centre = was & ~gone;
            if (gone != 0) {
                if (candidates.index / 64 != block) {
                    mark(changed, block, marks, first, end);
                    block = candidates.index / 64;
                    marks = 0;
                }
                marks |= std::uint64_t{1} << (candidates.index % 64);
                removed += CountCells(gone);
            }
        }
        mark(changed, block, marks, first, end);
        if (shared)
            progress_.publish(band, Swept(plane));
        return removed;
    }

    // Waits for the steps of another band, counting the time in waiting's.
    void await(std::size_t band, std::uint32_t steps, Band& waiting) const {
        if (progress_.reached(band, steps))
            return;
        const Clock::time_point start = Clock::now();
        progress_.await(band, steps);
        waiting.waited += Clock::now() - start;
    }

    // A band's steps, two a plane: its first row swept, then the whole band. The first row of
    // plane 0 stands for the first planes found.
    static std::uint32_t FirstRowSwept(std::size_t plane) {
        return static_cast<std::uint32_t>(2 * plane + 1);
    }
    static std::uint32_t Swept(std::size_t plane) {
        return static_cast<std::uint32_t>(2 * plane + 2);
    }

    // Marks a block's words in changed. The blocks at the ends of a band's words are shared
    // with the bands beside it; the rest take a plain OR, as a locked one waits for every store
    // before it.
    static void mark(WordMarks& changed, std::size_t block, std::uint64_t marks, std::size_t first,
                     std::size_t end) {
        if (marks == 0)
            return;
        if (block == first / 64 || block == (end - 1) / 64)
            changed.markShared(block, marks);
        else
            changed.markBlock(block, marks);
    }

    Word* words_;
    std::ptrdiff_t rowStride_;
    std::ptrdiff_t sliceStride_;
    std::size_t planes_;
    std::size_t rows_;
    ThreadTeam& team_;
    // The words each of the last six passes changed, by pass number modulo 6.
    std::array<WordMarks, 6> changed_;
    // The words holding voxels at the start, all visited in the first iteration.
    WordMarks occupied_;
    WordMarks near_;
    WordMarks grown_;
    std::size_t directions_;
    std::vector<Band> bands_;
    // How many bands the rows are laid out in, and room for their edges.
    std::size_t laidOut_ = 0;
    std::vector<std::size_t> edges_;
    BandProgress progress_;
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
