#pragma once

#include "BitGrid.h"

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace skel {

// The eight neighbours of a cell in the thinning rule's order, counter-clockwise from the left
// one; even directions are side steps, odd ones diagonal.
inline constexpr int kStepX[8] = {-1, -1, 0, 1, 1, 1, 0, -1};
inline constexpr int kStepY[8] = {0, 1, 1, 1, 0, -1, -1, -1};
inline constexpr double kDiagonalStep = 1.4142135623730951;

// Looked up rather than chosen: along a dense skeleton's lines the kind of step is a coin toss.
inline double StepLength(int direction) {
    static constexpr double kLengths[2] = {1.0, kDiagonalStep};
    return kLengths[direction & 1];
}

// A ring from the three cells above (bits 0 to 2), of its own row (3 to 5) and below (6 to 8).
inline constexpr auto kRingOfRows = [] {
    std::array<std::uint8_t, 512> rings{};
    for (unsigned rows = 0; rows < 512; ++rows) {
        const unsigned above = rows & 7u, level = rows >> 3 & 7u, below = rows >> 6;
        rings[rows] = static_cast<std::uint8_t>(
            (level & 1u) | (below & 1u) << 1 | (below & 2u) << 1 | (below & 4u) << 1 |
            (level & 4u) << 2 | (above & 4u) << 3 | (above & 2u) << 5 | (above & 1u) << 7);
    }
    return rings;
}();

// Bit k set when neighbour k of the cell at bit `place` of the grid's words is foreground,
// padding counted, so the cell x, y is at 64 * grid.wordIndex(y, 0) + x. Each row's three
// columns are read as the two bytes holding them (the words are little-endian), found once for
// the three rows, reaching into the grid's zero padding just outside it, so no bounds checks
// are needed.
inline unsigned NeighbourhoodAt(const BitGrid& grid, std::size_t place) {
    static_assert(std::endian::native == std::endian::little);
    const std::size_t first = place - 1;
    const auto* level = reinterpret_cast<const unsigned char*>(grid.words()) + first / 8;
    const std::size_t rowBytes = grid.stride() * sizeof(BitGrid::Word);
    const auto three = [&](const unsigned char* bytes) {
        std::uint16_t pair;
        std::memcpy(&pair, bytes, sizeof pair);
        return (pair >> (first % 8)) & 7u;
    };
    return kRingOfRows[three(level - rowBytes) | three(level) << 3 | three(level + rowBytes) << 6];
}

// The same of (x, y).
inline unsigned Neighbourhood(const BitGrid& grid, int x, int y) {
    return NeighbourhoodAt(grid, grid.wordIndex(y, 0) * BitGrid::kBitsPerWord +
                                     static_cast<std::size_t>(x));
}

// How many neighbours a neighbourhood holds; a table, as std::popcount may be a library call.
inline int CountInRing(unsigned ring) {
    static constexpr auto kCounts = [] {
        std::array<unsigned char, 256> counts{};
        for (unsigned i = 1; i < 256; ++i)
            counts[i] = static_cast<unsigned char>(counts[i >> 1] + (i & 1u));
        return counts;
    }();
    return kCounts[ring & 255u];
}

} // namespace skel
