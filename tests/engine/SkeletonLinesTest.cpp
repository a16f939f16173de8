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

TEST(SkeletonLinesTest, SimplifyingKeepsEndsAndStaysWithinTheTolerance) {
    const SkeletonGraph straight = GraphOf({"############"});
    const SkeletonLines plain = LinesOf(straight, 0.5);
    EXPECT_EQ(plain.line(0).size(), 2u);

    // A staircase and a bend, over many random skeletons.
    std::mt19937 random(3);
    for (int trial = 0; trial < 20; ++trial) {
        BinaryGrid grid(90, 70);
        std::bernoulli_distribution cell(0.45);
        for (int y = 0; y < grid.height(); ++y)
            for (int x = 0; x < grid.width(); ++x)
                grid.set(x, y, cell(random));
        const SkeletonGraph graph = AnalyzeSkeleton(grid).graph;
        const SkeletonLines traced = LinesOf(graph);
        for (const double tolerance : {0.5, 1.5, 4.0}) {
            const SkeletonLines simple = LinesOf(graph, tolerance);
            ASSERT_EQ(simple.lineCount(), traced.lineCount());
            for (std::size_t i = 0; i < traced.lineCount(); ++i) {
                const std::span<const Point> all = traced.line(i), kept = simple.line(i);
                ASSERT_GE(kept.size(), 2u);
                EXPECT_EQ(kept.front(), all.front());
                EXPECT_EQ(kept.back(), all.back());
                // Every traced point lies near the segment between the kept points around
                // it: what is kept is a subsequence of what was traced.
                std::size_t k = 0;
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

} // namespace
} // namespace skel::testing
