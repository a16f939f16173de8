#pragma once

#include "BinaryGrid.h"
#include "BitVolume.h"
#include "ThreadTeam.h"

#include <cstddef>
#include <cstdint>

namespace skel::python {

// A 2-D array of elements itemSize bytes wide (1, 2, 4 or 8), as numpy lays it out: strides in
// bytes, possibly negative. An element is foreground when any bit of nonzeroBits is set in it,
// which covers integers (every bit) and floats (every bit but the sign, so -0.0 is background
// and NaN foreground, as in numpy).
struct ElementView {
    const std::byte* data;
    int height;
    int width;
    std::ptrdiff_t rowStride;
    std::ptrdiff_t columnStride;
    int itemSize;
    std::uint64_t nonzeroBits;
};

BinaryGrid PackNonzero(const ElementView& view);

// A 3-D array as `depth` slices of the given 2-D view, sliceStride bytes apart; a large one on
// the threads of team.
BitVolume PackNonzero(const ElementView& slice, int depth, std::ptrdiff_t sliceStride,
                      ThreadTeam& team);
BitVolume PackNonzero(const ElementView& slice, int depth, std::ptrdiff_t sliceStride);

// Writes the grid as height rows of width bytes, 1 for foreground and 0 elsewhere.
void UnpackToBytes(const BinaryGrid& grid, std::uint8_t* out);

// Writes the volume as depth slices of height rows of width bytes, likewise; a large one on the
// threads of team.
void UnpackToBytes(const BitVolume& volume, std::uint8_t* out, ThreadTeam& team);
void UnpackToBytes(const BitVolume& volume, std::uint8_t* out);

} // namespace skel::python
