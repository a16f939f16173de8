/*
 * Checks the polylines that LinesOf makes from a skeleton graph, mostly through properties that
 * must hold, not stored output. Small drawings pin down end points, lengths and closure. Seeded
 * random grids then compare simplified or smoothed lines with the plain traced lines of the same
 * graph. Lines are indexed with the graph's branches first and its cycles after them, and the
 * tests rely on that order.
 */
#include "SkeletonLines.h"

#include "GridText.h"
#include "SkeletonAnalysis.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <random>

namespace skel::testing {
namespace {

SkeletonGraph GraphOf(const GridText& rows) {
    return AnalyzeSkeleton(GridFromText(rows, 0)).graph;
}

double PolylineLength(std::span<const Point> line) {
    double length = 0;
    for (std::size_t i = 1; i < line.size(); ++i)
        length += std::hypot(line[i].x - line[i - 1].x, line[i].y - line[i - 1].y);
    return length;
}

// Clamping t measures to the nearer end when p projects beyond the segment: for a (0,0), b (4,0),
// p (6,1), t is 1.5, cut to 1, and the result is 4 + 1 = 5. If a equals b, t stays 0, which avoids
// dividing by zero and gives the distance to a.
double SquaredDistanceToSegment(Point p, Point a, Point b) {
    const double dx = b.x - a.x, dy = b.y - a.y, l2 = dx * dx + dy * dy;
    const double t = l2 > 0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / l2, 0.0, 1.0) : 0;
    const double ex = p.x - a.x - t * dx, ey = p.y - a.y - t * dy;
    return ex * ex + ey * ey;
}

TEST(SkeletonLinesTest, BranchesRunBetweenTheirNodesPoints) {
    // Four diagonal arms meet at the one junction cell (3, 3).
    const SkeletonGraph graph = GraphOf({
        "#.....#",
        ".#...#.",
        "..#.#..",
        "...#...",
        "..#.#..",
        ".#...#.",
        "#.....#",
    });
    const SkeletonLines lines = LinesOf(graph);
    ASSERT_EQ(lines.lineCount(), 4u);
    for (std::size_t i = 0; i < lines.lineCount(); ++i) {
        const SkeletonPath& branch = graph.branches[i];
        const std::span<const Point> line = lines.line(i);
        EXPECT_EQ(line.front(), lines.nodePoints[branch.from]);
        EXPECT_EQ(line.back(), lines.nodePoints[branch.to]);
        // Nodes of one cell: the line is the branch, step for step.
        EXPECT_DOUBLE_EQ(PolylineLength(line), branch.length);
        // Points are cell centres, so cell (3, 3) gives (3.5, 3.5). Either end may be the
        // junction, as the test assumes no direction for a branch.
        EXPECT_TRUE(line.front() == (Point{3.5, 3.5}) || line.back() == (Point{3.5, 3.5}));
    }
}

TEST(SkeletonLinesTest, AJunctionOfSeveralCellsMeetsAtTheirCentre) {
    // A tee's junction is the four cells round the meeting point.
    const SkeletonGraph graph = GraphOf({
        "....#....",
        "....#....",
        "#########",
    });
    const SkeletonLines lines = LinesOf(graph);
    ASSERT_EQ(lines.lineCount(), 3u);
    for (std::size_t id = 0; id < graph.nodes.size(); ++id) {
        if (graph.nodes[id].kind == NodeKind::Junction) {
            // The mean of the centres of (4,1), (3,2), (4,2) and (5,2): x is 4 + 0.5, y is 7/4 +
            // 0.5 = 2.25.
            EXPECT_EQ(lines.nodePoints[id], (Point{4.5, 2.25}));
        }
    }
}

TEST(SkeletonLinesTest, ACycleClosesOnItsFirstPoint) {
    const SkeletonGraph graph = GraphOf({
        ".###.",
        "#...#",
        "#...#",
        ".###.",
    });
    ASSERT_EQ(graph.cycles.size(), 1u);
    const SkeletonLines lines = LinesOf(graph);
    const std::span<const Point> ring = lines.line(0);
    EXPECT_EQ(ring.front(), ring.back());
    EXPECT_DOUBLE_EQ(PolylineLength(ring), graph.cycles[0].length);
}

// The generator is taken by reference so that successive trials get different grids.
BinaryGrid RandomGrid(std::mt19937& random) {
    BinaryGrid grid(90, 70);
    std::bernoulli_distribution cell(0.45);
    for (int y = 0; y < grid.height(); ++y)
        for (int x = 0; x < grid.width(); ++x)
            grid.set(x, y, cell(random));
    return grid;
}

TEST(SkeletonLinesTest, SimplifyingKeepsEndsAndStaysWithinTheTolerance) {
    const SkeletonGraph straight = GraphOf({"############"});
    const SkeletonLines plain = LinesOf(straight, {0.5});
    EXPECT_EQ(plain.line(0).size(), 2u);

    // Staircases and bends, over many random skeletons, as traced and as smoothed.
    std::mt19937 random(3);
    for (int trial = 0; trial < 20; ++trial) {
        const SkeletonGraph graph = AnalyzeSkeleton(RandomGrid(random)).graph;
        for (const bool smooth : {false, true}) {
            // The baseline has tolerance 0 but the same smoothing flag, so only the error of
            // simplifying is measured.
            const SkeletonLines traced = LinesOf(graph, {0, smooth});
            for (const double tolerance : {0.5, 1.5, 4.0}) {
                const SkeletonLines simple = LinesOf(graph, {tolerance, smooth});
                ASSERT_EQ(simple.lineCount(), traced.lineCount());
                for (std::size_t i = 0; i < traced.lineCount(); ++i) {
                    const std::span<const Point> all = traced.line(i), kept = simple.line(i);
                    // Must stop the test on failure, since the walk below reads kept[k + 1].
                    ASSERT_GE(kept.size(), 2u);
                    EXPECT_EQ(kept.front(), all.front());
                    EXPECT_EQ(kept.back(), all.back());
                    // Every traced point lies near the segment between the kept points around
                    // it: what is kept is a subsequence of what was traced.
                    std::size_t k = 0;
                    // k is the start of the kept segment that covers all[j], and it advances when
                    // the next kept point is reached. The last condition stops it at the final
                    // segment: with three kept points k goes from 0 to 1 and stays there.
                    for (std::size_t j = 1; j < all.size(); ++j) {
                        if (k + 1 < kept.size() && all[j] == kept[k + 1] && k + 2 < kept.size())
                            ++k;
                        EXPECT_LE(std::sqrt(SquaredDistanceToSegment(all[j], kept[k], kept[k + 1])),
                                  tolerance + 1e-9);
                    }
                }
            }
        }
    }
}

TEST(SkeletonLinesTest, SmoothingMovesNoPointMoreThanHalfAPixel) {
    std::mt19937 random(5);
    for (int trial = 0; trial < 20; ++trial) {
        const SkeletonGraph graph = AnalyzeSkeleton(RandomGrid(random)).graph;
        const SkeletonLines traced = LinesOf(graph), smooth = LinesOf(graph, {0, true});
        // Smoothing neither adds nor drops points, which lets the loop below pair them by index.
        ASSERT_EQ(smooth.points.size(), traced.points.size());
        for (std::size_t i = 0; i < traced.lineCount(); ++i) {
            const std::span<const Point> cells = traced.line(i), moved = smooth.line(i);
            for (std::size_t j = 0; j < cells.size(); ++j)
                EXPECT_LE(std::hypot(moved[j].x - cells[j].x, moved[j].y - cells[j].y),
                          0.5 + 1e-12);
            // A loop has no node to hold its ends, so its closing point is compared with its own
            // moved start.
            EXPECT_EQ(moved.back(), i < graph.branches.size() ? cells.back() : moved.front())
                << "a branch ends at its node, a loop closes";
            if (i < graph.branches.size()) {
                EXPECT_EQ(moved.front(), cells.front());
            }
        }
    }
}

TEST(SkeletonLinesTest, SmoothingStraightensTheStaircasesOfASlope) {
    // Slopes of 1/2 and 1/3: the staircases' middle points come to lie on one straight line.
    for (const int run : {2, 3}) {
        SCOPED_TRACE(run);
        BinaryGrid grid(120, 60);
        // Integer division makes the steps: run 2 gives rows 0, 0, 1, 1 and so on, reaching row 59
        // at x = 119, the last row of the grid.
        for (int x = 0; x < 120; ++x)
            grid.set(x, x / run, true);
        const SkeletonGraph graph = AnalyzeSkeleton(grid).graph;
        ASSERT_EQ(graph.branches.size(), 1u);
        const SkeletonLines smooth = LinesOf(graph, {0, true}), traced = LinesOf(graph);
        const std::span<const Point> line = smooth.line(0);
        // Ten points are cut at each end because the ends stay fixed at their nodes, off the
        // smoothed slope. The line must have more than 20 points, or the unsigned count would wrap
        // or leave nothing.
        const std::span<const Point> middle = line.subspan(10, line.size() - 20);
        const Point a = middle.front(), b = middle.back();
        double farthest = 0;
        for (const Point& p : middle)
            farthest = std::max(farthest, std::sqrt(SquaredDistanceToSegment(p, a, b)));
        // Unsmoothed steps would fail this clearly: between (0,0) and (2,1), the point (1,0) lies
        // about 0.45 off the chord.
        EXPECT_LT(farthest, 0.02);
        EXPECT_LT(PolylineLength(line), PolylineLength(traced.line(0)));
    }
}

} // namespace
} // namespace skel::testing
