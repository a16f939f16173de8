#include "ThinningRule.h"

#include <array>

namespace skel {
namespace {

std::array<bool, 8> neighbours(const BinaryGrid& grid, int x, int y) {
    return {grid.at(x - 1, y), grid.at(x - 1, y + 1), grid.at(x, y + 1), grid.at(x + 1, y + 1),
            grid.at(x + 1, y), grid.at(x + 1, y - 1), grid.at(x, y - 1), grid.at(x - 1, y - 1)};
}

} // namespace

int CountTransitions(const BinaryGrid& grid, int x, int y) {
    const auto n = neighbours(grid, x, y);
    int transitions = 0;
    for (int k = 0; k < 8; ++k)
        transitions += !n[k] && n[(k + 1) % 8];
    return transitions;
}

int CountNeighbours(const BinaryGrid& grid, int x, int y) {
    int count = 0;
    for (const bool n : neighbours(grid, x, y))
        count += n;
    return count;
}

} // namespace skel
