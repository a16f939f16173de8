#pragma once

#include <cstddef>

namespace skel {

// Lets the system back the whole 2 MB stretches of a large block not yet written with huge
// pages, where it does so only when asked: a dense skeleton's lists are written once, page after
// page, and each fresh 4 KB page costs a fault about as dear as filling it.
void AskForHugePages(void* data, std::size_t bytes);

// Zeroed memory for a block of at least one huge page, mapped to start on a huge page's boundary
// so that all but its tail can be huge pages: on some virtual machines a fresh 4 KB page costs
// tens of microseconds, and a picture's grid is hundreds of them. Null when the system refuses.
void* MapZeroedHugePages(std::size_t bytes);
void UnmapHugePages(void* data, std::size_t bytes);

inline constexpr std::size_t kHugePageBytes = std::size_t{1} << 21;

} // namespace skel
