#pragma once

#include "SkeletonGraph.h"

#include <cstddef>
#include <span>
#include <vector>

namespace skel {

// A place in the picture, in pixels: x right, y down, a cell's centre at (x + 0.5, y + 0.5).
struct Point {
    double x;
    double y;
    bool operator==(const Point&) const = default;
};

// The skeleton as lines: one polyline per branch of a SkeletonGraph, then one per cycle, in
// the graph's order.
struct SkeletonLines {
    // Per graph node: the centre of its cells, where its branches meet.
    std::vector<Point> nodePoints;
    // Line i is points[lineStarts[i], lineStarts[i + 1]).
    std::vector<std::size_t> lineStarts;
    std::vector<Point> points;

    std::size_t lineCount() const { return lineStarts.empty() ? 0 : lineStarts.size() - 1; }
    std::span<const Point> line(std::size_t i) const {
        return {points.data() + lineStarts[i], lineStarts[i + 1] - lineStarts[i]};
    }
};

// How lines are drawn from their cells.
struct LineShape {
    // Above 0, each line is simplified (Douglas-Peucker): no point of the line as traced (and
    // smoothed) lies farther than this many pixels from what is kept, and its two ends are kept.
    double simplify = 0;
    // Each point but a branch's ends moves towards where its neighbours along the line say the
    // line runs, at most half a pixel from its cell's centre: a staircase becomes a slope.
    bool smooth = false;
};

// A branch runs from its first node's point through the centres of its cells to its last
// node's point; a cycle runs round its cells and closes on its first.
SkeletonLines LinesOf(const SkeletonGraph& graph, const LineShape& shape = {});

} // namespace skel
