#pragma once

#include "VoxelNeighbourhood.h"

#include <array>
#include <cstddef>

namespace skel::voxel {

// The border voxels of one direction that may go, sorted by what deciding it still takes.
template <class W> struct BorderCandidates {
    // Candidates whose neighbours are connected and stay so while the direction's candidates go:
    // they need neither a search nor a re-check.
    W attached;
    // Border voxels that are no end points and keep the Euler characteristic, the rest: they
    // are candidates if their neighbours form one piece.
    W unsettled;
};

// The candidates among the voxels of plane[13] (planes as EulerInvariantLanes takes them) for
// the border direction (dx, dy, dz). W is a word or a vector of words; isZero(w) tells whether
// every bit of w is 0.
template <class W, class IsZero>
BorderCandidates<W> BorderCandidatesOf(const std::array<W, 27>& plane, int dx, int dy, int dz,
                                       IsZero isZero) {
    const auto at = [](int x, int y, int z) { return static_cast<std::size_t>(BitOf(x, y, z)); };
    W maybe = plane[13] & ~plane[at(dx, dy, dz)];
    const W none = maybe ^ maybe;
    if (isZero(maybe))
        return {none, none};
    // Bit-sliced counts of the 26 neighbours, saturating at two: end points and lone voxels
    // stay.
    W one = none, two = none;
    for (int z = -1; z <= 1; ++z)
        for (int y = -1; y <= 1; ++y) {
            const W left = plane[at(-1, y, z)], right = plane[at(1, y, z)];
            two = two | (one & (left | right)) | (left & right);
            one = one | left | right;
            if (z != 0 || y != 0) {
                two = two | (one & plane[at(0, y, z)]);
                one = one | plane[at(0, y, z)];
            }
        }
    maybe = maybe & two;
    if (isZero(maybe))
        return {none, none};
    // Take the voxel's neighbours in three layers across the direction: the one on the
    // background's side, the voxel's own and the one behind. With an object right behind the
    // voxel, every neighbour in the last two layers touches it; so do those on the background's
    // side that have an object right behind them in the voxel's layer. Then the neighbours are
    // connected, and stay so while the direction's candidates go: the one behind the voxel and
    // those behind the background side's objects are no candidates, as they are no border
    // voxels of the direction. Most voxels of a face, flat or curved, need no search, here or
    // when re-checked.
    W unbacked = none;
    for (int z = -1; z <= 1; ++z)
        for (int y = -1; y <= 1; ++y) {
            if (dx != 0)
                unbacked = unbacked | (plane[at(dx, y, z)] & ~plane[at(0, y, z)]);
            else if ((dy != 0 && y == dy) || (dz != 0 && z == dz))
                for (int x = -1; x <= 1; ++x)
                    unbacked = unbacked | (plane[at(x, y, z)] & ~plane[at(x, y - dy, z - dz)]);
        }
    const W attached = maybe & plane[at(-dx, -dy, -dz)] & ~unbacked;
    // Nor does an attached voxel need the Euler test: its background neighbours across faces
    // all reach the one outside it through background, the neighbours beside them on the
    // background's side being no unbacked objects; so it is simple, and removing a simple voxel
    // keeps the Euler characteristic.
    maybe = maybe & ~attached;
    if (!isZero(maybe))
        maybe = maybe & EulerInvariantLanes(plane);
    return {attached, maybe};
}

} // namespace skel::voxel
