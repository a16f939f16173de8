#include "SkeletonLines.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace skel {
namespace {

Point CentreOf(Pixel cell) {
    return {cell.x + 0.5, cell.y + 0.5};
}

// The squared distance of p from the segment a-b.
double SquaredDistance(Point p, Point a, Point b) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double lengthSquared = dx * dx + dy * dy;
    double t = lengthSquared > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / lengthSquared : 0;
    t = std::clamp(t, 0.0, 1.0);
    const double ex = p.x - (a.x + t * dx), ey = p.y - (a.y + t * dy);
    return ex * ex + ey * ey;
}

// Keeps the points of line that Douglas-Peucker keeps, in order, appending them to out. A
// stack instead of recursion: a loop of a million cells would otherwise nest as deep.
void Simplify(std::span<const Point> line, double tolerance, std::vector<Point>& out) {
    std::vector<bool> keep(line.size(), false);
    keep.front() = keep.back() = true;
    std::vector<std::pair<std::size_t, std::size_t>> spans{{0, line.size() - 1}};
    const double limit = tolerance * tolerance;
    while (!spans.empty()) {
        const auto [first, last] = spans.back();
        spans.pop_back();
        double farthest = limit;
        std::size_t at = 0;
        for (std::size_t i = first + 1; i < last; ++i)
            if (const double d = SquaredDistance(line[i], line[first], line[last]); d > farthest)
                farthest = d, at = i;
        if (at == 0)
            continue;
        keep[at] = true;
        spans.push_back({first, at});
        spans.push_back({at, last});
    }
    for (std::size_t i = 0; i < line.size(); ++i)
        if (keep[i])
            out.push_back(line[i]);
}

// Binomial weights over nine points: they cancel the two-, three- and four-cell staircases of
// lines at slopes of 1/2, 1/3 and 1/4 almost entirely.
constexpr double kWeights[] = {1, 8, 28, 56, 70, 56, 28, 8, 1};
constexpr int kReach = 4;
constexpr double kMostMove = 0.5;

// Moves each point of `line` but the fixed ends of a branch towards the weighted mean of its
// neighbours along it, at most half a pixel; a cycle's points see round its closing point.
void Smooth(std::vector<Point>& line, bool cycle) {
    const auto n = static_cast<std::ptrdiff_t>(cycle ? line.size() - 1 : line.size());
    if (n < 3)
        return;
    const std::vector<Point> traced(line.begin(), line.begin() + n);
    for (std::ptrdiff_t i = cycle ? 0 : 1; i < (cycle ? n : n - 1); ++i) {
        // A branch's window shrinks near its ends so that it stays centred on the point.
        const std::ptrdiff_t reach = cycle ? std::min<std::ptrdiff_t>(kReach, (n - 1) / 2)
                                           : std::min({std::ptrdiff_t(kReach), i, n - 1 - i});
        double x = 0, y = 0, total = 0;
        for (std::ptrdiff_t k = -reach; k <= reach; ++k) {
            const Point& p = traced[static_cast<std::size_t>(((i + k) % n + n) % n)];
            const double w = kWeights[k + kReach];
            x += w * p.x, y += w * p.y, total += w;
        }
        const Point& centre = traced[static_cast<std::size_t>(i)];
        double dx = x / total - centre.x, dy = y / total - centre.y;
        if (const double move = std::hypot(dx, dy); move > kMostMove)
            dx *= kMostMove / move, dy *= kMostMove / move;
        line[static_cast<std::size_t>(i)] = {centre.x + dx, centre.y + dy};
    }
    if (cycle)
        line.back() = line.front();
}

} // namespace

SkeletonLines LinesOf(const SkeletonGraph& graph, const LineShape& shape) {
    SkeletonLines lines;
    lines.nodePoints.reserve(graph.nodes.size());
    for (const SkeletonNode& node : graph.nodes) {
        double x = 0, y = 0;
        for (std::size_t i = 0; i < node.pixelCount; ++i) {
            x += graph.nodePixels[node.firstPixel + i].x;
            y += graph.nodePixels[node.firstPixel + i].y;
        }
        const auto n = static_cast<double>(node.pixelCount);
        lines.nodePoints.push_back({x / n + 0.5, y / n + 0.5});
    }
    lines.lineStarts.reserve(graph.branches.size() + graph.cycles.size() + 1);
    std::vector<Point> traced;
    const auto add = [&](const SkeletonPath& path, bool cycle) {
        lines.lineStarts.push_back(lines.points.size());
        traced.clear();
        for (std::size_t i = 0; i < path.pixelCount; ++i)
            traced.push_back(CentreOf(graph.pathPixels[path.firstPixel + i]));
        if (cycle) {
            traced.push_back(traced.front());
        } else {
            if (traced.size() == 1) // both ends on one cell
                traced.push_back(traced.front());
            traced.front() = lines.nodePoints[path.from];
            traced.back() = lines.nodePoints[path.to];
        }
        if (shape.smooth)
            Smooth(traced, cycle);
        if (shape.simplify > 0 && traced.size() > 2)
            Simplify(traced, shape.simplify, lines.points);
        else
            lines.points.insert(lines.points.end(), traced.begin(), traced.end());
    };
    for (const SkeletonPath& branch : graph.branches)
        add(branch, false);
    for (const SkeletonPath& cycle : graph.cycles)
        add(cycle, true);
    lines.lineStarts.push_back(lines.points.size());
    return lines;
}

} // namespace skel
