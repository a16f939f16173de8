#pragma once

#include "BitVolume.h"
#include "VolumeSkeletonGraph.h"
#include "VoxelNeighbourhood.h"

#include <array>
#include <cmath>
#include <cstdlib>

namespace skel {

// Voxels of a packed volume looked at one at a time, and the steps between them, for following
// a skeleton's lines.

inline BitVolume::Word& WordOf(BitVolume& volume, Voxel at) {
    return volume.row(at.z, at.y)[at.x / BitVolume::kBitsPerWord];
}

inline bool IsSet(const BitVolume& volume, Voxel at) {
    return (volume.row(at.z, at.y)[at.x / BitVolume::kBitsPerWord] >>
            (at.x % BitVolume::kBitsPerWord)) &
           1u;
}

inline void Mark(BitVolume& volume, Voxel at) {
    WordOf(volume, at) |= BitVolume::Word{1} << (at.x % BitVolume::kBitsPerWord);
}

inline void Clear(BitVolume& volume, Voxel at) {
    WordOf(volume, at) &= ~(BitVolume::Word{1} << (at.x % BitVolume::kBitsPerWord));
}

inline voxel::Hood HoodOf(const BitVolume& volume, Voxel at) {
    return voxel::GatherHood(&volume.row(at.z, at.y)[at.x / BitVolume::kBitsPerWord],
                             at.x % BitVolume::kBitsPerWord,
                             static_cast<std::ptrdiff_t>(volume.rowStride()),
                             static_cast<std::ptrdiff_t>(volume.sliceStride()));
}

// The neighbour at bit `towards` of a neighbourhood (see voxel::BitOf).
inline Voxel Neighbour(Voxel at, int towards) {
    return {at.x + towards % 3 - 1, at.y + towards / 3 % 3 - 1, at.z + towards / 9 - 1};
}

// The bit of a neighbourhood of `at` that holds its neighbour `other`.
inline voxel::Hood BitTowards(Voxel at, Voxel other) {
    return voxel::Hood{1} << voxel::BitOf(other.x - at.x, other.y - at.y, other.z - at.z);
}

// Lengths of steps under a spacing.
class VoxelSteps {
public:
    explicit VoxelSteps(VoxelSpacing spacing) : spacing_(spacing) {
        for (int towards = 0; towards < 27; ++towards) {
            const Voxel step = Neighbour({0, 0, 0}, towards);
            lengths_[static_cast<std::size_t>(towards)] = between({0, 0, 0}, step);
        }
    }

    double length(int towards) const { return lengths_[static_cast<std::size_t>(towards)]; }

    double between(Voxel a, Voxel b) const {
        const double x = (a.x - b.x) * spacing_.x, y = (a.y - b.y) * spacing_.y,
                     z = (a.z - b.z) * spacing_.z;
        return std::sqrt(x * x + y * y + z * z);
    }

private:
    VoxelSpacing spacing_;
    std::array<double, 27> lengths_{};
};

} // namespace skel
