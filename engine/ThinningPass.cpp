#include "ThinningPass.h"

#include "WordSelection.h"

namespace skel {

std::int64_t ThinningPass(BinaryGrid& grid, MarkGrid& marks, int kind) {
    using Word = BitGrid::Word;
    Word* allMarks = marks.words();
    std::int64_t count = 0;
    SelectInRows(grid, kind, 0, grid.height(), [&](std::size_t i, Word selected) {
        allMarks[i] |= selected;
        count += CountCells(selected);
    });
    Word* cells = grid.words();
    for (std::size_t i = 0; i < grid.wordCount(); ++i)
        cells[i] &= ~allMarks[i];
    return count;
}

} // namespace skel
