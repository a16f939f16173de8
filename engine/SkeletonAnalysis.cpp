#include "SkeletonAnalysis.h"

#include "MinimalSkeleton.h"
#include "Pruning.h"

#include <utility>

namespace skel {

SkeletonAnalysis AnalyzeSkeleton(const BinaryGrid& skeleton, double pruneLength, PathCells cells) {
    BinaryGrid minimal = skeleton;
    MakeMinimal(minimal);
    if (pruneLength > 0)
        minimal = PruneSpurs(minimal, pruneLength);
    SkeletonGraph graph = BuildSkeletonGraph(minimal, cells);
    return {std::move(minimal), std::move(graph)};
}

} // namespace skel
