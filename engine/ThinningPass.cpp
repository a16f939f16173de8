#include "ThinningPass.h"

#include "WordSelection.h"

#include <algorithm>

namespace skel {

std::int64_t ThinningPass(BinaryGrid& grid, MarkGrid& marks, int kind) {
    using Word = BitGrid::Word;
    Word* allMarks = marks.words();
    std::int64_t count = 0;
    const Word* cells = grid.words();
    // A foreground cell's mark is rewritten whether or not it is selected.
    SelectInRows(grid, kind, 0, grid.height(), [&](std::size_t i, Word selected) {
        allMarks[i] = (allMarks[i] & ~cells[i]) | selected;
        count += CountCells(selected);
    });
    Word* remaining = grid.words();
    for (std::size_t i = 0; i < grid.wordCount(); ++i)
        remaining[i] &= ~allMarks[i];
    return count;
}

std::int64_t CellsThinningWouldRemove(const BinaryGrid& grid) {
    const auto selected = [&](int kind) {
        std::int64_t count = 0;
        SelectInRows(grid, kind, 0, grid.height(),
                     [&](std::size_t, BitGrid::Word cells) { count += CountCells(cells); });
        return count;
    };
    const std::int64_t first = selected(1);
    return first == 0 ? 0 : std::min(first, selected(2));
}

} // namespace skel
