#include "ThinningPass.h"

#include "WordSelection.h"

#include <algorithm>

namespace skel {

std::int64_t ThinningPass(BinaryGrid& grid, MarkGrid& marks, int kind) {
    using Word = BitGrid::Word;
    Word* allMarks = marks.words();
    std::int64_t count = 0;
    const Word* cells = grid.words();
    std::vector<Word> selected;
    // A foreground cell's mark is rewritten whether or not it is selected.
    for (int y = 0; y < grid.height(); ++y)
        count += SelectInRow(grid, kind, y, selected, [&](std::size_t i, Word cellsSelected) {
            allMarks[i] = (allMarks[i] & ~cells[i]) | cellsSelected;
        });
    Word* remaining = grid.words();
    for (std::size_t i = 0; i < grid.wordCount(); ++i)
        remaining[i] &= ~allMarks[i];
    return count;
}

std::int64_t CellsThinningWouldRemove(const BinaryGrid& grid) {
    std::vector<BitGrid::Word> selected;
    const auto selectedBy = [&](int kind) {
        std::int64_t count = 0;
        for (int y = 0; y < grid.height(); ++y)
            count += SelectInRow(grid, kind, y, selected, [](std::size_t, BitGrid::Word) {});
        return count;
    };
    const std::int64_t first = selectedBy(1);
    return first == 0 ? 0 : std::min(first, selectedBy(2));
}

} // namespace skel
