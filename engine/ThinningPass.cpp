#include "ThinningPass.h"

#include "ThinningRule.h"
#include "WordSet.h"

#include <cstdint>
#include <utility>

namespace skel {
namespace {

using Word = BitGrid::Word;

// Evaluates every word of the grid, two neighbouring words at a time, and calls
// record(index, selected) for each word with foreground, in ascending order of index.
template <class Record> void SelectInAllWords(const BinaryGrid& grid, int kind, Record&& record) {
    const Word* cells = grid.words();
    const std::size_t stride = grid.stride();
    const int pairedWords = grid.wordsPerRow() & ~1;
    for (int y = 0; y < grid.height(); ++y) {
        const std::size_t rowStart = grid.wordIndex(y, 0);
        for (int w = 0; w < pairedWords; w += 2) {
            const std::size_t i = rowStart + static_cast<std::size_t>(w);
            if ((cells[i] | cells[i + 1]) == 0)
                continue;
            const WordPair selected = SelectedCellsAt(cells, i, i + 1, stride, kind);
            if (cells[i] != 0)
                record(i, selected[0]);
            if (cells[i + 1] != 0)
                record(i + 1, selected[1]);
        }
        const std::size_t last = rowStart + static_cast<std::size_t>(pairedWords);
        if (pairedWords != grid.wordsPerRow() && cells[last] != 0)
            record(last, SelectedCellsAt(cells, last, stride, kind));
    }
}

// Tracks which words can change in the next pass. A cell's decision depends only on its 3 x 3
// neighbourhood and the pass kind, so a cell left alone by the last pass of the same kind stays
// unselected until something next to it changes. The next pass therefore visits the words next
// to the changes of the two passes before it: kinds alternate, so those are all the changes
// since that kind last ran.
class IncrementalThinning {
public:
    IncrementalThinning(BinaryGrid& grid, MarkGrid& marks)
        : grid_(grid), marks_(marks), older_(grid.wordCount()), newer_(grid.wordCount()) {}

    std::int64_t pass(int kind) {
        const std::int64_t count = markSelected(kind);
        removeMarked();
        std::swap(older_, newer_);
        return count;
    }

private:
    // Marks what this pass selects and notes the words it marked, in ascending order. The first
    // pass of each kind reads every word, later ones only words that earlier changes may have
    // affected.
    std::int64_t markSelected(int kind) {
        const Word* cells = grid_.words();
        Word* marks = marks_.words();
        std::int64_t count = 0;
        selectedWords_.clear();
        const auto record = [&](std::size_t i, Word selected) {
            if (selected != 0) {
                marks[i] |= selected;
                selectedWords_.push_back(i);
                count += CountCells(selected);
            }
        };
        if (passesRun_ < 2) {
            SelectInAllWords(grid_, kind, record);
            ++passesRun_;
            return count;
        }
        // Words are evaluated in pairs; one may be left waiting for a partner.
        const std::size_t stride = grid_.stride();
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
    int passesRun_ = 0;
};

} // namespace

std::int64_t ThinningPass(BinaryGrid& grid, MarkGrid& marks, int kind) {
    Word* allMarks = marks.words();
    std::int64_t count = 0;
    SelectInAllWords(grid, kind, [&](std::size_t i, Word selected) {
        allMarks[i] |= selected;
        count += CountCells(selected);
    });
    Word* cells = grid.words();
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
