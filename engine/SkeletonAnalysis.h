#pragma once

#include "BinaryGrid.h"
#include "SkeletonGraph.h"

namespace skel {

struct SkeletonAnalysis {
    BinaryGrid minimal; // pruned if asked to
    SkeletonGraph graph;
};

// Analyses a thinned grid, first pruning spurs shorter than pruneLength if it is above 0.
SkeletonAnalysis AnalyzeSkeleton(const BinaryGrid& skeleton, double pruneLength = 0);

struct SkeletonMeasurement {
    BinaryGrid minimal; // pruned if asked to
    MeasuredGraph graph;
};

// The same with only what measuring needs of the graph, on up to `threads` threads.
SkeletonMeasurement MeasureSkeleton(const BinaryGrid& skeleton, double pruneLength = 0,
                                    int threads = HardwareThreads());

} // namespace skel
