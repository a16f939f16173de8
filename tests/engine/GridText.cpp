#include "GridText.h"

#include <algorithm>

namespace skel::testing {

BinaryGrid GridFromText(const GridText& rows, int border) {
    const int width = rows.empty() ? 0 : static_cast<int>(rows.front().size());
    const int height = static_cast<int>(rows.size());
    BinaryGrid grid(width + 2 * border, height + 2 * border);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            grid.set(x + border, y + border, rows[y][x] == '#');
    return grid;
}

GridText ShapeText(const BinaryGrid& grid) {
    int left = grid.width(), right = -1, top = grid.height(), bottom = -1;
    for (int y = 0; y < grid.height(); ++y)
        for (int x = 0; x < grid.width(); ++x)
            if (grid.at(x, y)) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    GridText rows;
    for (int y = top; y <= bottom; ++y) {
        std::string row;
        for (int x = left; x <= right; ++x)
            row += grid.at(x, y) ? '#' : '.';
        rows.push_back(row);
    }
    return rows;
}

reference::Grid ToReference(const BinaryGrid& grid) {
    reference::Grid result(grid.width(), grid.height());
    for (int x = 0; x < grid.width(); ++x)
        for (int y = 0; y < grid.height(); ++y)
            result.columns[x][y] = grid.at(x, y) ? 1 : 0;
    return result;
}

BinaryGrid FromReference(const reference::Grid& grid) {
    BinaryGrid result(grid.width, grid.height);
    for (int x = 0; x < grid.width; ++x)
        for (int y = 0; y < grid.height; ++y)
            result.set(x, y, grid.columns[x][y] != 0);
    return result;
}

} // namespace skel::testing
