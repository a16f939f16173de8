#pragma once

#include "BitGrid.h"

#include <cstddef>

namespace skel {

// The neighbours of the 64 cells of a word, each direction as a word lined up with it: bit i of
// west is the cell left of the cell of bit i.
struct NeighbourWords {
    BitGrid::Word west, southWest, south, southEast, east, northEast, north, northWest;
};

// Word i must be inside the grid; the words around it may be padding.
inline NeighbourWords NeighbourWordsAt(const BitGrid& grid, std::size_t i) {
    const BitGrid::Word* cells = grid.words() + i;
    const BitGrid::Word* up = cells - grid.stride();
    const BitGrid::Word* down = cells + grid.stride();
    const auto fromLeft = [](const BitGrid::Word* word) {
        return (word[0] << 1) | (word[-1] >> 63);
    };
    const auto fromRight = [](const BitGrid::Word* word) {
        return (word[0] >> 1) | (word[1] << 63);
    };
    return {fromLeft(cells),  fromLeft(down), down[0], fromRight(down),
            fromRight(cells), fromRight(up),  up[0],   fromLeft(up)};
}

} // namespace skel
