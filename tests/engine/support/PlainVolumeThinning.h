#pragma once

#include <cstdint>
#include <vector>

namespace skel::reference {

// A volume of one byte per voxel, x fastest, then y, then z.
struct Volume {
    Volume(int volumeWidth, int volumeHeight, int volumeDepth)
        : width(volumeWidth), height(volumeHeight), depth(volumeDepth),
          voxels(static_cast<std::size_t>(volumeWidth) * static_cast<std::size_t>(volumeHeight) *
                     static_cast<std::size_t>(volumeDepth),
                 0) {}

    int width;
    int height;
    int depth;
    std::vector<std::uint8_t> voxels;

    std::size_t indexOf(int x, int y, int z) const {
        return (static_cast<std::size_t>(z) * static_cast<std::size_t>(height) +
                static_cast<std::size_t>(y)) *
                   static_cast<std::size_t>(width) +
               static_cast<std::size_t>(x);
    }
    // Voxels outside the volume read as background.
    bool at(int x, int y, int z) const {
        return x >= 0 && y >= 0 && z >= 0 && x < width && y < height && z < depth &&
               voxels[indexOf(x, y, z)] != 0;
    }
};

// The directional 3-D thinning written out plainly, voxel by voxel over the whole volume in
// every pass: the Euler characteristic's change counted from the cells of the voxel's cube and
// the neighbours' pieces found by a search, to check the engine's packed version against.
// Returns every iteration's removed count, as ThinVolume does.
std::vector<std::int64_t> ThinVolume(Volume& volume);

} // namespace skel::reference
