#include "ThinningPass.h"

#include "ThinningRule.h"
#include "WordSet.h"

#include <bit>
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
        for (int y = 0; y < grid.height(); ++y)
            for (int w = 0; w < grid.wordsPerRow(); ++w)
                if (grid.row(y)[w] != 0) {
                    older_.insert(grid.wordIndex(y, w));
                    newer_.insert(grid.wordIndex(y, w));
                }
    }

    std::int64_t pass(int kind) {
        Word* cells = grid_.words();
        Word* marks = marks_.words();
        const std::size_t stride = grid_.stride();
        std::int64_t count = 0;
        selectedWords_.clear();
        older_.drainUnion(newer_, [&](std::size_t i) {
            if (cells[i] == 0)
                return;
            const Word selected =
                SelectedCells(cells + i - stride, cells + i, cells + i + stride, kind);
            if (selected != 0) {
                marks[i] |= selected;
                selectedWords_.push_back(i);
                count += std::popcount(selected);
            }
        });
        for (const std::size_t i : selectedWords_) {
            const Word removed = cells[i] & marks[i];
            cells[i] &= ~marks[i];
            touchAround(i, removed);
        }
        std::swap(older_, newer_);
        return count;
    }

private:
    // Adds every word holding a neighbour of a removed cell to the set for the next passes.
    void touchAround(std::size_t i, Word removed) {
        const std::size_t stride = grid_.stride();
        const auto touchColumn = [&](std::size_t j) {
            older_.insert(j - stride);
            older_.insert(j);
            older_.insert(j + stride);
        };
        touchColumn(i);
        if ((removed & 1) != 0)
            touchColumn(i - 1);
        if ((removed >> 63) != 0)
            touchColumn(i + 1);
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
        const Word* up = grid.row(y - 1);
        const Word* mid = grid.row(y);
        const Word* down = grid.row(y + 1);
        Word* markRow = marks.row(y);
        for (int w = 0; w < grid.wordsPerRow(); ++w) {
            if (mid[w] == 0)
                continue;
            const Word selected = SelectedCells(up + w, mid + w, down + w, kind);
            markRow[w] |= selected;
            count += std::popcount(selected);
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
