#pragma once

#include "ThinningRule.h"

#include <cstddef>

namespace skel {

// Evaluates every word of rows [firstRow, endRow), two neighbouring words at a time, and calls
// record(index, selected) for each word with foreground, in ascending order of index.
template <class Record>
void SelectInRows(const BinaryGrid& grid, int kind, int firstRow, int endRow, Record&& record) {
    using Word = BitGrid::Word;
    const Word* cells = grid.words();
    const std::size_t stride = grid.stride();
    const int pairedWords = grid.wordsPerRow() & ~1;
    for (int y = firstRow; y < endRow; ++y) {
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

} // namespace skel
