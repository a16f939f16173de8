#pragma once

#include <cstddef>

namespace skel {

// Lets the system back the whole 2 MB stretches of a large block not yet written with huge
// pages, where it does so only when asked: a dense skeleton's lists are written once, page after
// page, and each fresh 4 KB page costs a fault about as dear as filling it.
void AskForHugePages(void* data, std::size_t bytes);

} // namespace skel
