#pragma once

#include "BinaryGrid.h"
#include "PassKernels.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace skel {

// Evaluates every word of row y by the active kernels and calls record(index, selected) for each
// word with foreground, in ascending order of index; `selected` is room for the row's results.
// Returns how many cells the row has selected.
template <class Record>
std::int64_t SelectInRow(const BinaryGrid& grid, int kind, int y,
                         std::vector<BitGrid::Word>& selected, Record&& record) {
    const auto words = static_cast<std::size_t>(grid.wordsPerRow());
    selected.resize(words);
    const std::size_t first = grid.wordIndex(y, 0);
    const std::int64_t count =
        ActiveKernels().selectRun(grid.words(), first, words, grid.stride(), kind, selected.data());
    const BitGrid::Word* cells = grid.words() + first;
    for (std::size_t w = 0; w < words; ++w)
        if (cells[w] != 0)
            record(first + w, selected[w]);
    return count;
}

} // namespace skel
