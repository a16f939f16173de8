#pragma once

#include <cstdint>
#include <vector>

namespace skel::reference {

// The thinning rule written out plainly, cell by cell, to check the engine against: one 32-bit
// cell per pixel, stored column by column, sixteen neighbour reads per foreground cell.
struct Grid {
    Grid(int gridWidth, int gridHeight)
        : width(gridWidth), height(gridHeight),
          columns(static_cast<std::size_t>(gridWidth),
                  std::vector<std::int32_t>(static_cast<std::size_t>(gridHeight), 0)) {}

    int width;
    int height;
    std::vector<std::vector<std::int32_t>> columns; // columns[x][y]

    // Cells outside the grid read as background.
    std::int32_t at(int x, int y) const {
        return x < 0 || y < 0 || x >= width || y >= height ? 0 : columns[x][y];
    }
};

int CountTransitions(const Grid& grid, int x, int y);
int ThinningPass(Grid& grid, Grid& marks, int kind);
// Alternates kinds 1 and 2 until a pass selects nothing; returns every pass's count.
std::vector<int> Thin(Grid& grid);

} // namespace skel::reference
