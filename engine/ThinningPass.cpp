#include "ThinningPass.h"

#include "ThinningRule.h"
#include "WordSet.h"

#include <cstdint>
#include <utility>

namespace skel {
namespace {

using Word = BitGrid::Word;

// Tracks which words can change in the next pass. A cell's decision depends only on its 3 x 3
// neighbourhood and the pass kind, so a cell left alone by the last pass of the same kind stays
// unselected until something next to it changes. The next pass therefore visits the words next
// to the changes of the two passes before it: kinds alternate, so those are all the changes
// since that kind last ran.
class IncrementalThinning {
public:
    IncrementalThinning(BinaryGrid& grid, MarkGrid& marks)
        : grid_(grid), marks_(marks), older_(grid.wordCount()), newer_(grid.wordCount()) {
        // The first pass of each kind must see every word.
        older_.insertAll();
        newer_.insertAll();
    }

    std::int64_t pass(int kind) {
        const std::int64_t count = markSelected(kind);
        removeMarked();
        std::swap(older_, newer_);
        return count;
    }

private:
    // Marks what this pass selects, reading only words that earlier changes may have affected,
    // and notes the words it marked in ascending order.
    std::int64_t markSelected(int kind) {
        const Word* cells = grid_.words();
        Word* marks = marks_.words();
        const std::size_t stride = grid_.stride();
        std::int64_t count = 0;
        selectedWords_.clear();
        const auto record = [&](std::size_t i, Word selected) {
            if (selected != 0) {
                marks[i] |= selected;
                selectedWords_.push_back(i);
                count += CountCells(selected);
            }
        };
        // Words are evaluated in pairs; one may be left waiting for a partner.
        constexpr std::size_t kNone = SIZE_MAX;
        std::size_t waiting = kNone;
        older_.drainUnion(newer_, [&](std::size_t i) {
            if (cells[i] == 0)
                return;
            if (waiting == kNone) {
                waiting = i;
                return;
            }
            const WordPair selected = SelectedCellsAt(cells, waiting, i, stride, kind);
            record(waiting, selected[0]);
            record(i, selected[1]);
            waiting = kNone;
        });
        if (waiting != kNone)
            record(waiting, SelectedCellsAt(cells, waiting, stride, kind));
        return count;
    }

    void removeMarked() {
        Word* cells = grid_.words();
        const Word* marks = marks_.words();
        const std::size_t stride = grid_.stride();
        if (!selectedWords_.empty())
            older_.reserveRange(selectedWords_.front() - stride - 1,
                                selectedWords_.back() + stride + 1);
        for (const std::size_t i : selectedWords_) {
            const Word removed = cells[i] & marks[i];
            cells[i] &= ~marks[i];
            touchAround(i, removed);
        }
    }

    // Adds every word holding a foreground neighbour of a removed cell to the set for the next
    // passes. Selected words are visited in ascending order, so the range reserved covers these.
    void touchAround(std::size_t i, Word removed) {
        const Word* cells = grid_.words();
        const std::size_t stride = grid_.stride();
        const Word reach = removed | (removed << 1) | (removed >> 1);
        const auto touchColumn = [&](std::size_t j, Word near) {
            if ((cells[j - stride] & near) != 0)
                older_.insert(j - stride);
            if ((cells[j] & near) != 0)
                older_.insert(j);
            if ((cells[j + stride] & near) != 0)
                older_.insert(j + stride);
        };
        touchColumn(i, reach);
        if ((removed & 1) != 0)
            touchColumn(i - 1, Word{1} << 63);
        if ((removed >> 63) != 0)
            touchColumn(i + 1, 1);
    }

    BinaryGrid& grid_;
    MarkGrid& marks_;
    WordSet older_;
    WordSet newer_;
    std::vector<std::size_t> selectedWords_;
};

} // namespace

std::int64_t ThinningPass(BinaryGrid& grid, MarkGrid& marks, int kind) {
    std::int64_t count = 0;
    for (int y = 0; y < grid.height(); ++y) {
        const Word* mid = grid.row(y);
        Word* markRow = marks.row(y);
        for (int w = 0; w < grid.wordsPerRow(); ++w) {
            if (mid[w] == 0)
                continue;
            const Word selected =
                SelectedCellsAt(grid.words(), grid.wordIndex(y, w), grid.stride(), kind);
            markRow[w] |= selected;
            count += CountCells(selected);
        }
    }
    Word* cells = grid.words();
    const Word* allMarks = marks.words();
    for (std::size_t i = 0; i < grid.wordCount(); ++i)
        cells[i] &= ~allMarks[i];
    return count;
}

std::vector<std::int64_t> ThinUntilStable(BinaryGrid& grid, MarkGrid& marks) {
    IncrementalThinning thinning(grid, marks);
    std::vector<std::int64_t> counts;
    for (int kind = 1;; kind = 3 - kind) {
        counts.push_back(thinning.pass(kind));
        if (counts.back() == 0)
            return counts;
    }
}

} // namespace skel
