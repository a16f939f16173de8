#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace skel::voxel {

// A voxel's 3 x 3 x 3 neighbourhood, one bit per voxel: offset (dx, dy, dz), each -1, 0 or 1,
// is bit (dz + 1) * 9 + (dy + 1) * 3 + (dx + 1); the voxel itself is bit 13.
using Hood = std::uint32_t;

constexpr int BitOf(int dx, int dy, int dz) {
    return (dz + 1) * 9 + (dy + 1) * 3 + (dx + 1);
}
constexpr Hood kCentre = Hood{1} << 13;
constexpr Hood kWhole = (Hood{1} << 27) - 1;

namespace detail {

constexpr Hood Where(bool (*wanted)(int dx, int dy, int dz)) {
    Hood mask = 0;
    for (int dz = -1; dz <= 1; ++dz)
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (wanted(dx, dy, dz))
                    mask |= Hood{1} << BitOf(dx, dy, dz);
    return mask;
}

constexpr Hood kLowX = Where([](int dx, int, int) { return dx == -1; });
constexpr Hood kHighX = Where([](int dx, int, int) { return dx == 1; });
constexpr Hood kLowY = Where([](int, int dy, int) { return dy == -1; });
constexpr Hood kHighY = Where([](int, int dy, int) { return dy == 1; });

// The neighbours that share each vertex, edge and face of the voxel's cube with it.
struct CubeCells {
    std::array<Hood, 8> vertices{};
    std::array<Hood, 12> edges{};
    std::array<Hood, 6> faces{};
};

constexpr CubeCells kCubeCells = [] {
    CubeCells cells;
    int vertex = 0, edge = 0, face = 0;
    for (int sz = -1; sz <= 1; sz += 2)
        for (int sy = -1; sy <= 1; sy += 2)
            for (int sx = -1; sx <= 1; sx += 2) {
                Hood mask = 0;
                for (int corner = 1; corner < 8; ++corner)
                    mask |= Hood{1}
                            << BitOf(corner & 1 ? sx : 0, corner & 2 ? sy : 0, corner & 4 ? sz : 0);
                cells.vertices[vertex++] = mask;
            }
    for (int s1 = -1; s1 <= 1; s1 += 2)
        for (int s2 = -1; s2 <= 1; s2 += 2) {
            // Edges along x, along y and along z at the other two axes' sides s1 and s2.
            cells.edges[edge++] = (Hood{1} << BitOf(0, s1, 0)) | (Hood{1} << BitOf(0, 0, s2)) |
                                  (Hood{1} << BitOf(0, s1, s2));
            cells.edges[edge++] = (Hood{1} << BitOf(s1, 0, 0)) | (Hood{1} << BitOf(0, 0, s2)) |
                                  (Hood{1} << BitOf(s1, 0, s2));
            cells.edges[edge++] = (Hood{1} << BitOf(s1, 0, 0)) | (Hood{1} << BitOf(0, s2, 0)) |
                                  (Hood{1} << BitOf(s1, s2, 0));
        }
    for (int s = -1; s <= 1; s += 2) {
        cells.faces[face++] = Hood{1} << BitOf(s, 0, 0);
        cells.faces[face++] = Hood{1} << BitOf(0, s, 0);
        cells.faces[face++] = Hood{1} << BitOf(0, 0, s);
    }
    return cells;
}();

// The neighbourhood grown by one voxel in every direction, 26-adjacency being reach within
// one step along each axis at once: grown along x, then y, then z. Bits shifted past the
// neighbourhood are dropped at once, as a later shift would bring them back in.
constexpr Hood Grown(Hood reached) {
    reached |= ((reached << 1) & kWhole & ~kLowX) | ((reached >> 1) & ~kHighX);
    reached |= ((reached << 3) & kWhole & ~kLowY) | ((reached >> 3) & ~kHighY);
    reached |= (reached << 9) | (reached >> 9);
    return reached & kWhole;
}

} // namespace detail

// Whether removing the voxel leaves the Euler characteristic of the objects (26-adjacent
// voxels, background 6-adjacent) unchanged. The objects are taken as the union of their closed
// unit cubes, so the removal changes the characteristic only through the cells of the voxel's
// own cube that no neighbour shares: +1 per such vertex, -1 per edge, +1 per face, -1 for the
// cube. This is the sum over the eight octants of the 26-neighbourhood's table, written as
// the cell counts it stands for.
constexpr bool EulerInvariant(Hood hood) {
    int change = -1;
    for (Hood cell : detail::kCubeCells.vertices)
        change += (hood & cell) == 0;
    for (Hood cell : detail::kCubeCells.edges)
        change -= (hood & cell) == 0;
    for (Hood cell : detail::kCubeCells.faces)
        change += (hood & cell) == 0;
    return change == 0;
}

// Whether the voxel's object neighbours form at most one 26-connected piece (none counts).
constexpr bool NeighboursConnected(Hood hood) {
    const Hood objects = hood & ~kCentre & kWhole;
    Hood reached = objects & (~objects + 1);
    for (;;) {
        const Hood next = detail::Grown(reached) & objects;
        if (next == reached)
            return reached == objects;
        reached = next;
    }
}

// The neighbourhood of bit `bit` of *centre in a packed volume laid out as BitVolume lays it
// out: the words on either side of every word read lie at -1 and +1.
inline Hood GatherHood(const std::uint64_t* centre, int bit, std::ptrdiff_t rowStride,
                       std::ptrdiff_t sliceStride) {
    Hood hood = 0;
    int shift = 0;
    for (int dz = -1; dz <= 1; ++dz)
        for (int dy = -1; dy <= 1; ++dy, shift += 3) {
            const std::uint64_t* word = centre + dz * sliceStride + dy * rowStride;
            std::uint64_t three;
            if (bit == 0)
                three = (word[0] << 1) | (word[-1] >> 63);
            else if (bit == 63)
                three = (word[0] >> 62) | (word[1] << 2);
            else
                three = word[0] >> (bit - 1);
            hood |= static_cast<Hood>(three & 7) << shift;
        }
    return hood;
}

} // namespace skel::voxel
