#include "PlainVolumeThinning.h"

#include <array>
#include <cstdlib>

namespace skel::reference {
namespace {

// Neighbourhood as cube[dz + 1][dy + 1][dx + 1].
using Cube = std::array<std::array<std::array<bool, 3>, 3>, 3>;

Cube CubeAt(const Volume& volume, int x, int y, int z) {
    Cube cube{};
    for (int dz = -1; dz <= 1; ++dz)
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                cube[dz + 1][dy + 1][dx + 1] = volume.at(x + dx, y + dy, z + dz);
    return cube;
}

bool Has(const Cube& cube, int dx, int dy, int dz) {
    return cube[dz + 1][dy + 1][dx + 1];
}

int NeighbourCount(const Cube& cube) {
    int count = 0;
    for (int dz = -1; dz <= 1; ++dz)
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                count += (dx != 0 || dy != 0 || dz != 0) && Has(cube, dx, dy, dz);
    return count;
}

// Euler characteristic of the closed cubes with the centre minus that without: the vertices,
// edges and faces of the centre's cube that no neighbour's cube shares, and the cube itself.
int EulerChange(const Cube& cube) {
    int change = -1;
    for (int sz = -1; sz <= 1; sz += 2)
        for (int sy = -1; sy <= 1; sy += 2)
            for (int sx = -1; sx <= 1; sx += 2) {
                bool shared = false;
                for (int a = 0; a <= 1; ++a)
                    for (int b = 0; b <= 1; ++b)
                        for (int c = 0; c <= 1; ++c)
                            shared |= (a | b | c) != 0 && Has(cube, a * sx, b * sy, c * sz);
                change += shared ? 0 : 1;
            }
    for (int s = -1; s <= 1; s += 2)
        for (int t = -1; t <= 1; t += 2) {
            change -= !(Has(cube, 0, s, 0) || Has(cube, 0, 0, t) || Has(cube, 0, s, t));
            change -= !(Has(cube, s, 0, 0) || Has(cube, 0, 0, t) || Has(cube, s, 0, t));
            change -= !(Has(cube, s, 0, 0) || Has(cube, 0, t, 0) || Has(cube, s, t, 0));
        }
    for (int s = -1; s <= 1; s += 2)
        change += !Has(cube, s, 0, 0) + !Has(cube, 0, s, 0) + !Has(cube, 0, 0, s);
    return change;
}

// 26-connected pieces among the neighbours, centre left out.
int NeighbourPieces(const Cube& cube) {
    std::array<bool, 27> seen{};
    const auto index = [](int dx, int dy, int dz) { return (dz + 1) * 9 + (dy + 1) * 3 + dx + 1; };
    int pieces = 0;
    for (int start = 0; start < 27; ++start) {
        const int sx = start % 3 - 1, sy = start / 3 % 3 - 1, sz = start / 9 - 1;
        if (start == 13 || seen[start] || !Has(cube, sx, sy, sz))
            continue;
        ++pieces;
        std::array<int, 27> stack{};
        int top = 0;
        stack[top++] = start;
        seen[start] = true;
        while (top > 0) {
            const int at = stack[--top];
            const int ax = at % 3 - 1, ay = at / 3 % 3 - 1, az = at / 9 - 1;
            for (int dz = -1; dz <= 1; ++dz)
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx)
                        if (dx != ax || dy != ay || dz != az) {
                            if (std::abs(dx - ax) > 1 || std::abs(dy - ay) > 1 ||
                                std::abs(dz - az) > 1 || (dx == 0 && dy == 0 && dz == 0))
                                continue;
                            const int next = index(dx, dy, dz);
                            if (!seen[next] && Has(cube, dx, dy, dz)) {
                                seen[next] = true;
                                stack[top++] = next;
                            }
                        }
        }
    }
    return pieces;
}

} // namespace

std::vector<std::int64_t> ThinVolume(Volume& volume) {
    static constexpr int kOffsets[6][3] = {{0, -1, 0}, {0, 1, 0}, {1, 0, 0},
                                           {-1, 0, 0}, {0, 0, 1}, {0, 0, -1}};
    std::vector<std::int64_t> removedPerIteration;
    do {
        removedPerIteration.push_back(0);
        // A volume one slice deep is thinned in its plane alone.
        for (const auto& offset : kOffsets) {
            if (volume.depth == 1 && offset[2] != 0)
                continue;
            std::vector<std::array<int, 3>> candidates;
            for (int z = 0; z < volume.depth; ++z)
                for (int y = 0; y < volume.height; ++y)
                    for (int x = 0; x < volume.width; ++x) {
                        if (!volume.at(x, y, z) ||
                            volume.at(x + offset[0], y + offset[1], z + offset[2]))
                            continue;
                        const Cube cube = CubeAt(volume, x, y, z);
                        if (NeighbourCount(cube) != 1 && EulerChange(cube) == 0 &&
                            NeighbourPieces(cube) == 1)
                            candidates.push_back({x, y, z});
                    }
            for (const auto& [x, y, z] : candidates) {
                volume.voxels[volume.indexOf(x, y, z)] = 0;
                if (NeighbourPieces(CubeAt(volume, x, y, z)) <= 1)
                    ++removedPerIteration.back();
                else
                    volume.voxels[volume.indexOf(x, y, z)] = 1;
            }
        }
    } while (removedPerIteration.back() != 0);
    return removedPerIteration;
}

} // namespace skel::reference
