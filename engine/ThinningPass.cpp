#include "ThinningPass.h"

#include "WordSelection.h"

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

} // namespace skel
