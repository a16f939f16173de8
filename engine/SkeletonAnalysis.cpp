#include "SkeletonAnalysis.h"

#include "MinimalSkeleton.h"
#include "Pruning.h"

#include <utility>

namespace skel {
namespace {

BinaryGrid MinimalOf(const BinaryGrid& skeleton, double pruneLength) {
    BinaryGrid minimal = skeleton;
    MakeMinimal(minimal);
    if (pruneLength > 0)
        minimal = PruneSpurs(minimal, pruneLength);
    return minimal;
}

} // namespace

SkeletonAnalysis AnalyzeSkeleton(const BinaryGrid& skeleton, double pruneLength) {
    BinaryGrid minimal = MinimalOf(skeleton, pruneLength);
    SkeletonGraph graph = BuildSkeletonGraph(minimal);
    return {std::move(minimal), std::move(graph)};
}

SkeletonMeasurement MeasureSkeleton(const BinaryGrid& skeleton, double pruneLength, int threads) {
    BinaryGrid minimal = MinimalOf(skeleton, pruneLength);
    MeasuredGraph graph = MeasureSkeletonGraph(minimal, threads);
    return {std::move(minimal), std::move(graph)};
}

} // namespace skel
