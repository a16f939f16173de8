#include "ReferenceThinning.h"

namespace skel::reference {
namespace {

// N0 ... N7: left, lower left, below, lower right, right, upper right, above, upper left.
std::int32_t neighbour(const Grid& grid, int x, int y, int k) {
    static constexpr int dx[8] = {-1, -1, 0, 1, 1, 1, 0, -1};
    static constexpr int dy[8] = {0, 1, 1, 1, 0, -1, -1, -1};
    return grid.at(x + dx[k], y + dy[k]);
}

} // namespace

int CountTransitions(const Grid& grid, int x, int y) {
    int transitions = 0;
    for (int k = 0; k < 8; ++k)
        if (neighbour(grid, x, y, k) == 0 && neighbour(grid, x, y, (k + 1) % 8) == 1)
            ++transitions;
    return transitions;
}

int ThinningPass(Grid& grid, Grid& marks, int kind) {
    int count = 0;
    for (int x = 0; x < grid.width; ++x) {
        for (int y = 0; y < grid.height; ++y) {
            if (grid.columns[x][y] != 1)
                continue;
            int b = 0;
            for (int k = 0; k < 8; ++k)
                b += neighbour(grid, x, y, k);
            const int a = CountTransitions(grid, x, y);
            const auto n = [&](int k) { return neighbour(grid, x, y, k); };
            const bool kindAllows = kind == 1 ? n(0) * n(2) * n(4) == 0 && n(2) * n(4) * n(6) == 0
                                              : n(0) * n(2) * n(6) == 0 && n(0) * n(4) * n(6) == 0;
            const bool selected = a == 1 && b >= 3 && b <= 5 && kindAllows;
            marks.columns[x][y] = selected ? 1 : 0;
            count += selected ? 1 : 0;
        }
    }
    for (int x = 0; x < grid.width; ++x)
        for (int y = 0; y < grid.height; ++y)
            if (marks.columns[x][y] == 1)
                grid.columns[x][y] = 0;
    return count;
}

std::vector<int> Thin(Grid& grid) {
    Grid marks(grid.width, grid.height);
    std::vector<int> counts;
    for (int kind = 1;; kind = 3 - kind) {
        counts.push_back(ThinningPass(grid, marks, kind));
        if (counts.back() == 0)
            return counts;
    }
}

} // namespace skel::reference
