#pragma once

#include "BitVolume.h"
#include "ThreadTeam.h"

#include <cstdint>
#include <vector>

namespace skel {

// Thins every 26-connected shape of the volume to lines one voxel thick by the directional
// thinning of Lee, Kashyap and Chu (1994): each iteration takes the six border directions in
// turn; in each, the border voxels that are not end points (exactly one neighbour), whose
// removal keeps the Euler characteristic and which are simple, are found against the volume as
// it stood before the direction, then removed one by one in raster order (x fastest, then y,
// then z) unless, by then, their remaining neighbours fall apart. Iterations run until one
// removes nothing; voxels outside the volume are background, and a volume one voxel deep is
// thinned in the four directions of its plane only. Large volumes share their work
// among up to `threads` threads; the result is the same for any number. Returns how many voxels
// each iteration removed, ending with the iteration that removed none.
std::vector<std::int64_t> ThinVolume(BitVolume& volume, int threads = HardwareThreads());

// The same on the threads of team.
std::vector<std::int64_t> ThinVolume(BitVolume& volume, ThreadTeam& team);

} // namespace skel
