#pragma once

#include <array>
#include <bit>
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

// The neighbourhood grown by one voxel in every direction, 26-adjacency being reach within
// one step along each axis at once: grown along x, then y, then z. Bits shifted past the
// neighbourhood are dropped at once, as a later shift would bring them back in.
constexpr Hood Grown(Hood reached) {
    reached |= ((reached << 1) & kWhole & ~kLowX) | ((reached >> 1) & ~kHighX);
    reached |= ((reached << 3) & kWhole & ~kLowY) | ((reached >> 3) & ~kHighY);
    reached |= (reached << 9) | (reached >> 9);
    return reached & kWhole;
}

// What each single neighbour reaches in one step: a search that starts from an object
// neighbour starts from every object among these.
constexpr std::array<Hood, 27> kOneStep = [] {
    std::array<Hood, 27> reach{};
    for (std::size_t bit = 0; bit < reach.size(); ++bit)
        reach[bit] = Grown(Hood{1} << bit);
    return reach;
}();

} // namespace detail

// For 64 voxels at once, each a bit of the words: plane[BitOf(dx, dy, dz)] holds every voxel's
// neighbour at that offset. Sets the bits of the voxels whose removal leaves the Euler
// characteristic of the objects (26-adjacent voxels, background 6-adjacent) unchanged. The
// objects are taken as the union of their closed unit cubes, so removing a voxel changes the
// characteristic only through the cells of its own cube that no neighbour shares: +1 per such
// vertex, -1 per edge, +1 per face, -1 for the cube. This is the sum over the eight octants of
// the 26-neighbourhood's table, written as the cell counts it stands for, in bit-sliced sums.
// W is a word or a vector of words, any type with the bitwise operators.
template <class W> W EulerInvariantLanes(const std::array<W, 27>& plane) {
    using Word = W;
    const auto at = [&](int dx, int dy, int dz) {
        return plane[static_cast<std::size_t>(BitOf(dx, dy, dz))];
    };
    // The change is zero when vertices + faces unshared = edges unshared + 1, that is when
    // 13 of these 26 hold: each vertex and face unshared, each edge shared.
    std::array<Word, 26> terms;
    std::size_t count = 0;
    for (int s = -1; s <= 1; s += 2) {
        terms[count++] = ~at(s, 0, 0);
        terms[count++] = ~at(0, s, 0);
        terms[count++] = ~at(0, 0, s);
        for (int t = -1; t <= 1; t += 2) {
            const Word alongZ = at(s, 0, 0) | at(0, t, 0) | at(s, t, 0);
            terms[count++] = at(0, s, 0) | at(0, 0, t) | at(0, s, t);
            terms[count++] = at(s, 0, 0) | at(0, 0, t) | at(s, 0, t);
            terms[count++] = alongZ;
            for (int u = -1; u <= 1; u += 2)
                terms[count++] = ~(alongZ | at(0, 0, u) | at(0, t, u) | at(s, 0, u) | at(s, t, u));
        }
    }
    // Bit-sliced count of the 26 by a fixed tree of full adders; 13 is 0b01101.
    const auto add = [](Word a, Word b, Word c, Word& carry) {
        const Word ab = a ^ b;
        carry = (a & b) | (c & ab);
        return ab ^ c;
    };
    const auto& t = terms;
    std::array<Word, 8> c, s;
    for (std::size_t i = 0; i < 8; ++i)
        s[i] = add(t[3 * i], t[3 * i + 1], t[3 * i + 2], c[i]);
    Word d0, d1, d2, e0;
    const Word u0 = add(s[0], s[1], s[2], d0), u1 = add(s[3], s[4], s[5], d1),
               u2 = add(s[6], s[7], t[24], d2), v0 = add(u0, u1, u2, e0);
    const Word bit0 = v0 ^ t[25], e1 = v0 & t[25];
    Word q0, q1, q2, q3, g0, g1;
    const Word p0 = add(c[0], c[1], c[2], q0), p1 = add(c[3], c[4], c[5], q1),
               p2 = add(c[6], c[7], d0, q2), p3 = add(d1, d2, e0, q3), r0 = add(p0, p1, p2, g0),
               bit1 = add(r0, p3, e1, g1);
    Word k0, k1, bit4;
    const Word h0 = add(q0, q1, q2, k0), h1 = add(q3, g0, g1, k1);
    const Word bit2 = h0 ^ h1, k2 = h0 & h1;
    const Word bit3 = add(k0, k1, k2, bit4);
    return bit0 & ~bit1 & bit2 & bit3 & ~bit4;
}

// Whether the voxel's object neighbours form at most one 26-connected piece (none counts). The
// search starts from neighbour `start` where that is an object, as one near the middle of
// the neighbourhood reaches the rest in fewer steps.
constexpr bool NeighboursConnected(Hood hood, int start) {
    const Hood objects = hood & ~kCentre & kWhole;
    if (objects == 0)
        return true;
    const Hood preferred = objects & (Hood{1} << start);
    Hood reached = preferred != 0 ? objects & detail::kOneStep[static_cast<std::size_t>(start)]
                                  : objects & (~objects + 1);
    for (;;) {
        const Hood next = detail::Grown(reached) & objects;
        if (next == objects)
            return true;
        if (next == reached)
            return false;
        reached = next;
    }
}

namespace detail {

// The neighbourhood from three(word), the three bits around the voxel's x in each of the nine
// words read, each named by where it lies from *centre; written out, so that the rows need no
// loop and the words no branch.
template <class Three>
Hood HoodFrom(const std::uint64_t* centre, std::ptrdiff_t rowStride, std::ptrdiff_t sliceStride,
              Three three) {
    const std::uint64_t* front = centre - sliceStride;
    const std::uint64_t* back = centre + sliceStride;
    return three(front - rowStride) | three(front) << 3 | three(front + rowStride) << 6 |
           three(centre - rowStride) << 9 | three(centre) << 12 | three(centre + rowStride) << 15 |
           three(back - rowStride) << 18 | three(back) << 21 | three(back + rowStride) << 24;
}

} // namespace detail

// The neighbourhood of bit `bit` of *centre in a packed volume laid out as BitVolume lays it
// out: the words on either side of every word read lie at -1 and +1.
inline Hood GatherHood(const std::uint64_t* centre, int bit, std::ptrdiff_t rowStride,
                       std::ptrdiff_t sliceStride) {
    if (bit > 0 && bit < 63)
        return detail::HoodFrom(centre, rowStride, sliceStride, [bit](const std::uint64_t* word) {
            return static_cast<Hood>((word[0] >> (bit - 1)) & 7);
        });
    if (bit == 0)
        return detail::HoodFrom(centre, rowStride, sliceStride, [](const std::uint64_t* word) {
            return static_cast<Hood>(((word[0] << 1) | (word[-1] >> 63)) & 7);
        });
    return detail::HoodFrom(centre, rowStride, sliceStride, [](const std::uint64_t* word) {
        return static_cast<Hood>(((word[0] >> 62) | (word[1] << 2)) & 7);
    });
}

} // namespace skel::voxel
