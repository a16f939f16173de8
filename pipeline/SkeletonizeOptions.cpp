/*
 * Works out one picture's threads: 16 cores shared by 3 pictures give 5.
 */
#include "SkeletonizeOptions.h"

#include "ThreadTeam.h"

#include <algorithm>

int PictureThreads(const SkeletonizeOptions& options, int picturesAtOnce) {
    if (options.threads > 0)
        return options.threads;
    return std::max(1, skel::HardwareThreads() / std::max(1, picturesAtOnce));
}
