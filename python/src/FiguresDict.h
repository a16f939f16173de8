#pragma once

#include "SkeletonGraph.h"

#include <pybind11/pybind11.h>

namespace skel::python {

// A skeleton's figures under the names analyze() and the --stats table use.
inline pybind11::dict FiguresDict(const SkeletonFigures& figures) {
    pybind11::dict counts;
    counts["components"] = figures.components;
    counts["endpoints"] = figures.endPoints;
    counts["junctions"] = figures.junctions;
    counts["branches"] = figures.branches;
    counts["loops"] = figures.loops;
    counts["isolated_loops"] = figures.isolatedLoops;
    counts["length"] = figures.length;
    return counts;
}

} // namespace skel::python
