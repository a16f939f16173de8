#pragma once

#include "BinaryGrid.h"
#include "ThreadTeam.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace skel {

// Told after each pass, on the calling thread, its number (from 1) and how many cells it removed.
using PassReport = std::function<void(int pass, std::int64_t removed)>;

// Alternates passes of kind 1 and 2 until one selects nothing, with the same result as calling
// ThinningPass that way, but visiting only the words next to earlier changes and sharing large
// passes among up to `threads` threads in bands of the grid. Each pass keeps its selection in a
// list of the words of the last few rows rather than in a mark grid, so that memory holds little
// more than the grid. Returns the count of every pass, the final 0 included, each told to
// `onPass` as it ends.
std::vector<std::int64_t> ThinUntilStable(BinaryGrid& grid, int threads = HardwareThreads(),
                                          const PassReport& onPass = {});

// The threads worth starting for a width x height picture: at most `threads`, and one for
// pictures too small for a second thread to pay.
int ThreadsWorthUsing(int width, int height, int threads);

// The same on the threads of team.
std::vector<std::int64_t> ThinUntilStable(BinaryGrid& grid, ThreadTeam& team,
                                          const PassReport& onPass = {});

} // namespace skel
