#include "SkeletonAnalysis.h"

#include "GridText.h"
#include "MinimalSkeleton.h"
#include "Neighbourhood.h"
#include "Pruning.h"
#include "ThinUntilStable.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <numbers>
#include <ostream>
#include <random>

namespace skel {

void PrintTo(const SkeletonFigures& f, std::ostream* out) {
    *out << "{components " << f.components << ", end points " << f.endPoints << ", junctions "
         << f.junctions << ", branches " << f.branches << ", loops " << f.loops
         << ", isolated loops " << f.isolatedLoops << ", length " << f.length << "}";
}

namespace testing {
namespace {

// Sets every cell whose centre lies within radius of the segment a-b.
void Stroke(BinaryGrid& grid, double ax, double ay, double bx, double by, double radius) {
    const double dx = bx - ax, dy = by - ay;
    const double lengthSquared = std::max(dx * dx + dy * dy, 1e-9);
    for (int y = 0; y < grid.height(); ++y)
        for (int x = 0; x < grid.width(); ++x) {
            const double px = x + 0.5 - ax, py = y + 0.5 - ay;
            const double t = std::clamp((px * dx + py * dy) / lengthSquared, 0.0, 1.0);
            const double ex = px - t * dx, ey = py - t * dy;
            if (ex * ex + ey * ey <= radius * radius)
                grid.set(x, y, true);
        }
}

void Box(BinaryGrid& grid, int left, int top, int width, int height) {
    for (int y = top; y < top + height; ++y)
        for (int x = left; x < left + width; ++x)
            grid.set(x, y, true);
}

void Ring(BinaryGrid& grid, double cx, double cy, double inner, double outer) {
    for (int y = 0; y < grid.height(); ++y)
        for (int x = 0; x < grid.width(); ++x) {
            const double r = std::hypot(x + 0.5 - cx, y + 0.5 - cy);
            if (r >= inner && r <= outer)
                grid.set(x, y, true);
        }
}

BinaryGrid Thinned(BinaryGrid grid) {
    ThinUntilStable(grid);
    return grid;
}

SkeletonAnalysis AnalysisAfterThinning(const BinaryGrid& picture, double prune) {
    return AnalyzeSkeleton(Thinned(picture), prune);
}

double EndPointDistance(const SkeletonGraph& graph) {
    const Pixel a = graph.position(graph.nodes.at(0)), b = graph.position(graph.nodes.at(1));
    return std::hypot(a.x - b.x, a.y - b.y);
}

double RingCentreCircle(const SkeletonGraph&) {
    return 2 * std::numbers::pi * 70;
}

struct Fixture {
    const char* name;
    BinaryGrid (*picture)();
    double prune;
    SkeletonFigures expected; // length is checked against reference
    double (*reference)(const SkeletonGraph&);
    double minShare, maxShare;
};

const Fixture kFixtures[] = {
    {"DiagonalStroke",
     [] {
         BinaryGrid grid(200, 180);
         Stroke(grid, 20, 20, 180, 160, 4.5); // 9 wide, slope 7/8
         return grid;
     },
     0,
     {1, 2, 0, 1, 0, 0, 0},
     EndPointDistance,
     1.0,
     1.04},
    {"Plus",
     [] {
         BinaryGrid grid(160, 160);
         Box(grid, 20, 72, 120, 15);
         Box(grid, 72, 20, 15, 120);
         return grid;
     },
     5,
     {1, 4, 1, 4, 0, 0, 0},
     nullptr,
     0,
     0},
    {"T",
     [] {
         BinaryGrid grid(160, 160);
         Box(grid, 20, 20, 120, 15);
         Box(grid, 72, 20, 15, 120);
         return grid;
     },
     5,
     {1, 3, 1, 3, 0, 0, 0},
     nullptr,
     0,
     0},
    {"Ring",
     [] {
         BinaryGrid grid(200, 200);
         Ring(grid, 100, 100, 60, 80);
         return grid;
     },
     0,
     {1, 0, 0, 0, 1, 1, 0},
     RingCentreCircle,
     0.97,
     1.08},
    // Loops however they are joined, each counted once.
    {"RingWithATail",
     [] {
         BinaryGrid grid(220, 200);
         Ring(grid, 100, 100, 40, 56);
         Box(grid, 150, 94, 50, 13);
         return grid;
     },
     0,
     {1, 1, 1, 2, 1, 0, 0},
     nullptr,
     0,
     0},
    {"Theta",
     [] {
         BinaryGrid grid(200, 200);
         Ring(grid, 100, 100, 60, 80);
         Box(grid, 30, 92, 140, 17);
         return grid;
     },
     0,
     {1, 0, 2, 3, 2, 0, 0},
     nullptr,
     0,
     0},
    {"FigureEight",
     [] {
         BinaryGrid grid(300, 200);
         Ring(grid, 100, 100, 40, 56);
         Ring(grid, 196, 100, 40, 56);
         return grid;
     },
     0,
     {1, 0, 2, 3, 2, 0, 0}, // two loops and the short branch where they meet
     nullptr,
     0,
     0},
    {"TwoStrokesAndALonePixel",
     [] {
         BinaryGrid grid(200, 120);
         Box(grid, 10, 10, 150, 9);
         Stroke(grid, 20, 40, 170, 100, 5);
         grid.set(190, 110, true);
         return grid;
     },
     5,
     {3, 4, 0, 2, 0, 0, 0},
     nullptr,
     0,
     0},
};

class KnownPicture : public ::testing::TestWithParam<Fixture> {};

TEST_P(KnownPicture, FiguresAfterThinning) {
    const Fixture& fixture = GetParam();
    const SkeletonAnalysis analysis = AnalysisAfterThinning(fixture.picture(), fixture.prune);
    SkeletonFigures figures = FiguresOf(analysis.graph);
    if (fixture.reference) {
        const double reference = fixture.reference(analysis.graph);
        EXPECT_GE(figures.length, fixture.minShare * reference);
        EXPECT_LE(figures.length, fixture.maxShare * reference);
    }
    figures.length = 0;
    EXPECT_EQ(figures, fixture.expected);
}

INSTANTIATE_TEST_SUITE_P(Analysis, KnownPicture, ::testing::ValuesIn(kFixtures),
                         [](const auto& param) { return std::string(param.param.name); });

constexpr double kRoot2 = std::numbers::sqrt2;

// Skeletons drawn as text and analysed as they are, without thinning.
struct Drawn {
    const char* name;
    GridText skeleton;
    SkeletonFigures expected;
};

const Drawn kDrawn[] = {
    {"Empty", {"...", "..."}, {0, 0, 0, 0, 0, 0, 0}},
    {"SinglePixel", {"#"}, {1, 0, 0, 0, 0, 0, 0}},
    // Left alone by thinning's tie rule, it has no end points or junctions of its own.
    {"Block2x2", {"##", "##"}, {1, 0, 0, 0, 0, 0, 0}},
    {"TwoPixels", {"#.", ".#"}, {1, 2, 0, 1, 0, 0, kRoot2}},
    {"Staircase",
     {"##....", ".##...", "..##..", "...##.", "....##"},
     {1, 2, 0, 1, 0, 0, 1 + 4 * kRoot2}},
    {"FigureEight",
     {".#...#.", "#.#.#.#", "#..#..#", "#.#.#.#", ".#...#."},
     {1, 0, 1, 2, 2, 0, 2 * (2 + 6 * kRoot2)}},
    {"Diamond", {".#.", "#.#", ".#."}, {1, 0, 0, 0, 1, 1, 4 * kRoot2}},
    {"TwoDiamondsAndADot",
     {".#...#.", "#.#.#.#", ".#...#.", ".......", "...#..."},
     {3, 0, 0, 0, 2, 2, 8 * kRoot2}},
    {"RingWithATail",
     {"..#..", ".#.#.", "..#..", "..#..", "..#.."},
     {1, 1, 1, 2, 1, 0, 2 + 4 * kRoot2}},
    // Two junctions joined three ways: two independent loops.
    {"Theta",
     {"..###..", ".#...#.", "#.....#", "#######", "#.....#", ".#...#.", "..###.."},
     {1, 0, 2, 3, 2, 0, 8 + 8 * kRoot2}},
    {"Tree",
     {"#...#", ".#.#.", "..#..", "..#..", "..#..", ".#.#.", "#...#"},
     {1, 4, 2, 5, 0, 0, 2 + 8 * kRoot2}},
    // A tail ending in a triangle: one end point, not a junction with a loop.
    {"TriangleTip", {"..#.", "..##", ".#..", "#..."}, {1, 2, 0, 1, 0, 0, 1 + 2 * kRoot2}},
    // Three touching junction cells, one node for three branches.
    {"MergedJunction",
     {"#....", ".#...", "..###", "..#..", "..#.."},
     {1, 3, 1, 3, 0, 0, 2 + 2 * kRoot2}},
    // Arms meeting round a hole: every cell of the ring is a junction cell, so one node, and
    // the hole inside it makes no loop of the graph.
    {"ArmsRoundAHole",
     {"...#...", "...#...", "..#.#..", "###.###", "..#.#..", "...#...", "...#..."},
     {1, 4, 1, 4, 0, 0, 4}},
};

class DrawnSkeleton : public ::testing::TestWithParam<Drawn> {};

// With no border the shapes touch the picture's edges.
TEST_P(DrawnSkeleton, Figures) {
    for (const int border : {0, 2}) {
        const BinaryGrid skeleton = GridFromText(GetParam().skeleton, border);
        SkeletonFigures figures = FiguresOf(AnalyzeSkeleton(skeleton).graph);
        EXPECT_NEAR(figures.length, GetParam().expected.length, 1e-9) << "border " << border;
        figures.length = GetParam().expected.length;
        EXPECT_EQ(figures, GetParam().expected) << "border " << border;
    }
}

INSTANTIATE_TEST_SUITE_P(Analysis, DrawnSkeleton, ::testing::ValuesIn(kDrawn),
                         [](const auto& param) { return std::string(param.param.name); });

struct Pruned {
    const char* name;
    GridText skeleton;
    double prune;
    GridText result;
    SkeletonFigures expected;
};

const Pruned kPruned[] = {
    // Branches start at the edge of the junction's cells, here the four round the T's centre.
    {"SpurOfThree",
     {"###############", ".......#.......", ".......#.......", ".......#.......",
      ".......#......."},
     3,
     {"###############", ".......#.......", ".......#.......", ".......#.......",
      ".......#......."},
     {1, 3, 1, 3, 0, 0, 15}},
    {"SpurShorterThanThreeAndAHalf",
     {"###############", ".......#.......", ".......#.......", ".......#.......",
      ".......#......."},
     3.5,
     {"###############"},
     {1, 2, 0, 1, 0, 0, 14}},
    // Every branch is a spur: the two longest stay, as one line.
    {"StarOfShortArms",
     {"...#.", "...#.", "...#.", "...#.", "#####", "...#.", "...#."},
     10,
     {"...#", "...#", "...#", "...#", "###."},
     {1, 2, 0, 1, 0, 0, 5 + kRoot2}},
    // The fork at the end of a spur goes first, then the spur.
    {"SpurWithAFork",
     {"#################", "........#........", "........#........", ".......#.#.......",
      "......#...#......"},
     6,
     {"#################"},
     {1, 2, 0, 1, 0, 0, 16}},
    {"LoopWithATail",
     {"..#..", ".#.#.", "..#..", "..#..", "..#.."},
     5,
     {".#.", "#.#", ".#."},
     {1, 0, 0, 0, 1, 1, 4 * kRoot2}},
    {"ShortLineAndALonePixel", {"###...#"}, 10, {"###...#"}, {2, 2, 0, 1, 0, 0, 2}},
};

class PrunedSkeleton : public ::testing::TestWithParam<Pruned> {};

TEST_P(PrunedSkeleton, KeepsLongBranchesAndWholePieces) {
    const Pruned& pruned = GetParam();
    const SkeletonAnalysis analysis =
        AnalyzeSkeleton(GridFromText(pruned.skeleton, 1), pruned.prune);
    EXPECT_EQ(ShapeText(analysis.minimal), pruned.result);
    SkeletonFigures figures = FiguresOf(analysis.graph);
    EXPECT_NEAR(figures.length, pruned.expected.length, 1e-9);
    figures.length = pruned.expected.length;
    EXPECT_EQ(figures, pruned.expected);
}

INSTANTIATE_TEST_SUITE_P(Analysis, PrunedSkeleton, ::testing::ValuesIn(kPruned),
                         [](const auto& param) { return std::string(param.param.name); });

// Strokes of many widths and directions, crossing each other, and specks.
BinaryGrid ScribblePicture(unsigned seed) {
    BinaryGrid grid(240, 200);
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int stroke = 0; stroke < 25; ++stroke)
        Stroke(grid, unit(random) * 240, unit(random) * 200, unit(random) * 240, unit(random) * 200,
               0.5 + unit(random) * 6);
    for (int speck = 0; speck < 300; ++speck)
        grid.set(static_cast<int>(unit(random) * 240), static_cast<int>(unit(random) * 200), true);
    return grid;
}

int CountPieces(const BinaryGrid& grid, bool foreground) {
    // Background outside the grid counts as one with the background along its edges.
    const int width = grid.width() + 2, height = grid.height() + 2;
    const auto at = [&](int x, int y) { return grid.at(x - 1, y - 1) == foreground; };
    std::vector<bool> seen(static_cast<std::size_t>(width * height), false);
    int pieces = 0;
    for (int start = 0; start < width * height; ++start) {
        if (seen[start] || !at(start % width, start / width))
            continue;
        ++pieces;
        std::vector<int> pending{start};
        seen[start] = true;
        while (!pending.empty()) {
            const int cell = pending.back();
            pending.pop_back();
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    // Foreground joins on all eight sides, background only on four.
                    if (!foreground && dx != 0 && dy != 0)
                        continue;
                    const int x = cell % width + dx, y = cell / width + dy;
                    if (x < 0 || y < 0 || x >= width || y >= height || seen[y * width + x] ||
                        !at(x, y))
                        continue;
                    seen[y * width + x] = true;
                    pending.push_back(y * width + x);
                }
        }
    }
    return pieces;
}

int Neighbours(const BinaryGrid& grid, int x, int y) {
    int count = 0;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            count += (dx != 0 || dy != 0) && grid.at(x + dx, y + dy);
    return count;
}

class Scribble : public ::testing::TestWithParam<unsigned> {};

TEST_P(Scribble, MinimalSkeletonIsFinalAndKeepsPiecesHolesAndEndPoints) {
    const BinaryGrid skeleton = Thinned(ScribblePicture(GetParam()));
    BinaryGrid minimal = skeleton;
    MakeMinimal(minimal);
    BinaryGrid again = minimal;
    MakeMinimal(again);
    EXPECT_EQ(again, minimal);
    EXPECT_EQ(CountPieces(minimal, true), CountPieces(skeleton, true));
    EXPECT_EQ(CountPieces(minimal, false), CountPieces(skeleton, false));
    for (int y = 0; y < skeleton.height(); ++y)
        for (int x = 0; x < skeleton.width(); ++x) {
            if (minimal.at(x, y)) {
                ASSERT_TRUE(skeleton.at(x, y)) << x << "," << y;
            }
            if (skeleton.at(x, y) && Neighbours(skeleton, x, y) == 1) {
                ASSERT_EQ(Neighbours(minimal, x, y), 1) << x << "," << y;
            }
        }
}

// The minimal skeleton as plainly as it can be said: every cell looked at in every round.
BinaryGrid PlainMinimal(BinaryGrid grid) {
    constexpr unsigned W = 1u << 0, SW = 1u << 1, S = 1u << 2, SE = 1u << 3, E = 1u << 4,
                       NE = 1u << 5, N = 1u << 6, NW = 1u << 7;
    const auto has = [](unsigned ring, unsigned set, unsigned clear) {
        return (ring & set) == set && (ring & clear) == 0;
    };
    for (bool removed = true; removed;) {
        removed = false;
        for (const bool upper : {true, false}) {
            const unsigned vertical = upper ? N : S, opposite = upper ? S : N;
            std::vector<Pixel> corners;
            for (int y = 0; y < grid.height(); ++y)
                for (int x = 0; x < grid.width(); ++x) {
                    const unsigned ring = Neighbourhood(grid, x, y);
                    if (grid.at(x, y) &&
                        (has(ring, vertical | E, opposite | W | (upper ? NE | SW : SE | NW)) ||
                         has(ring, vertical | W, opposite | E | (upper ? NW | SE : SW | NE))))
                        corners.push_back({x, y});
                }
            for (const Pixel corner : corners)
                grid.set(corner.x, corner.y, false);
            removed |= !corners.empty();
        }
        // Cells whose two neighbours touch, one at a time in reading order, each removal
        // followed at once by its neighbours (last first), which may have become such cells.
        const auto shortCut = [&](Pixel cell) {
            const unsigned ring = Neighbourhood(grid, cell.x, cell.y);
            return grid.at(cell.x, cell.y) && CountInRing(ring) == 2 &&
                   (CountInRing(ring & (ring >> 1 | ring << 7)) == 1 ||
                    CountInRing(ring & (ring >> 2 | ring << 6) & 0x55u) == 1);
        };
        for (int y = 0; y < grid.height(); ++y)
            for (int x = 0; x < grid.width(); ++x) {
                std::vector<Pixel> pending{{x, y}};
                while (!pending.empty()) {
                    const Pixel cell = pending.back();
                    pending.pop_back();
                    if (!shortCut(cell))
                        continue;
                    const unsigned ring = Neighbourhood(grid, cell.x, cell.y);
                    grid.set(cell.x, cell.y, false);
                    removed = true;
                    for (int k = 0; k < 8; ++k)
                        if ((ring >> k) & 1u)
                            pending.push_back({cell.x + kStepX[k], cell.y + kStepY[k]});
                }
            }
    }
    return grid;
}

// Noise leaves tangles where removals go on for several rounds.
BinaryGrid Noise(unsigned seed) {
    BinaryGrid grid(300, 200);
    std::mt19937 random(seed);
    for (int y = 0; y < grid.height(); ++y)
        for (int x = 0; x < grid.width(); ++x)
            grid.set(x, y, random() % 2 == 0);
    return grid;
}

// The denser the noise, the more of its skeleton is junction cells.
BinaryGrid Noise(unsigned seed, int width, int height, unsigned percent) {
    BinaryGrid grid(width, height);
    std::mt19937 random(seed);
    for (int y = 0; y < grid.height(); ++y)
        for (int x = 0; x < grid.width(); ++x)
            grid.set(x, y, random() % 100 < percent);
    return grid;
}

TEST_P(Scribble, MinimalSkeletonAsIfEveryCellWereCheckedEveryRound) {
    for (const BinaryGrid& picture : {ScribblePicture(GetParam()), Noise(GetParam())}) {
        BinaryGrid minimal = Thinned(picture);
        const BinaryGrid expected = PlainMinimal(minimal);
        MakeMinimal(minimal);
        EXPECT_EQ(minimal, expected);
    }
}

// Pruning clears cells of a minimal skeleton here and there, some of them inside junctions,
// and then looks only near the rows it cleared.
TEST_P(Scribble, MinimalAfterClearingAsIfEveryRowWereLookedAt) {
    for (const BinaryGrid& picture : {ScribblePicture(GetParam()), Noise(GetParam())}) {
        BinaryGrid cleared = Thinned(picture);
        MakeMinimal(cleared);
        std::vector<bool> clearedRows(static_cast<std::size_t>(cleared.height()), false);
        std::mt19937 random(GetParam());
        for (int y = 0; y < cleared.height(); ++y)
            for (int x = 0; x < cleared.width(); ++x)
                if (cleared.at(x, y) && random() % 8 == 0) {
                    cleared.set(x, y, false);
                    clearedRows[static_cast<std::size_t>(y)] = true;
                }
        BinaryGrid expected = cleared;
        MakeMinimal(expected);
        ASSERT_NE(expected, cleared) << "nothing became removable";
        MakeMinimalAfterClearing(cleared, clearedRows);
        EXPECT_EQ(cleared, expected);
    }
}

TEST_P(Scribble, BranchesAreUnbrokenPathsBetweenTheirNodes) {
    const SkeletonAnalysis analysis = AnalyzeSkeleton(Thinned(ScribblePicture(GetParam())));
    const SkeletonGraph& graph = analysis.graph;
    std::vector<int> ends(graph.nodes.size(), 0);
    for (const SkeletonPath& branch : graph.branches) {
        ++ends[branch.from];
        ++ends[branch.to];
        double length = 0;
        for (std::size_t i = 0; i < branch.pixelCount; ++i) {
            const Pixel here = graph.pathPixels[branch.firstPixel + i];
            ASSERT_TRUE(analysis.minimal.at(here.x, here.y));
            if (i == 0)
                continue;
            const Pixel before = graph.pathPixels[branch.firstPixel + i - 1];
            const int dx = std::abs(here.x - before.x), dy = std::abs(here.y - before.y);
            ASSERT_LE(std::max(dx, dy), 1);
            length += dx + dy == 2 ? kRoot2 : 1;
        }
        EXPECT_NEAR(branch.length, length, 1e-9);
    }
    for (std::size_t node = 0; node < graph.nodes.size(); ++node)
        EXPECT_EQ(ends[node] == 1, graph.nodes[node].kind == NodeKind::EndPoint);
    EXPECT_EQ(static_cast<int>(graph.components), CountPieces(analysis.minimal, true));
}

// The loops as the cells alone tell them: the independent cycles of the graph of cells and
// their touching neighbours, less those among touching junction cells (three or more
// neighbours), which make one node each. A minimal skeleton has no three cells touching one
// another elsewhere, so every other cycle of cells goes round a loop.
std::size_t PlainLoops(const BinaryGrid& skeleton) {
    const auto junction = [&](int x, int y) {
        return skeleton.at(x, y) && Neighbours(skeleton, x, y) >= 3;
    };
    BinaryGrid junctions(skeleton.width(), skeleton.height());
    long cells = 0, pairs = 0, junctionCells = 0, junctionPairs = 0;
    for (int y = 0; y < skeleton.height(); ++y)
        for (int x = 0; x < skeleton.width(); ++x) {
            if (!skeleton.at(x, y))
                continue;
            junctions.set(x, y, junction(x, y));
            ++cells;
            junctionCells += junction(x, y);
            for (const auto& [dx, dy] : {std::pair{1, 0}, {1, 1}, {0, 1}, {-1, 1}})
                if (skeleton.at(x + dx, y + dy)) {
                    ++pairs;
                    junctionPairs += junction(x, y) && junction(x + dx, y + dy);
                }
        }
    return static_cast<std::size_t>((pairs - cells + CountPieces(skeleton, true)) -
                                    (junctionPairs - junctionCells + CountPieces(junctions, true)));
}

// Each independent loop of the graph goes round a hole; any other hole lies among the cells
// of one junction.
TEST_P(Scribble, LoopsAreTheCyclesOfCellsOutsideJunctions) {
    for (const BinaryGrid& picture : {ScribblePicture(GetParam()), Noise(GetParam())}) {
        const SkeletonAnalysis analysis = AnalyzeSkeleton(Thinned(picture));
        EXPECT_EQ(FiguresOf(analysis.graph).loops, PlainLoops(analysis.minimal));
    }
}

TEST_P(Scribble, PruningLeavesNoShortSpurAndEveryPiece) {
    constexpr double kPrune = 12;
    const BinaryGrid skeleton = Thinned(ScribblePicture(GetParam()));
    const SkeletonAnalysis before = AnalyzeSkeleton(skeleton);
    const SkeletonAnalysis after = AnalyzeSkeleton(skeleton, kPrune);
    EXPECT_EQ(after.graph.components, before.graph.components);
    EXPECT_EQ(CountPieces(after.minimal, false), CountPieces(before.minimal, false));
    EXPECT_LT(FiguresOf(after.graph).endPoints, FiguresOf(before.graph).endPoints);
    for (const SkeletonPath& branch : after.graph.branches) {
        const bool fromEnd = after.graph.nodes[branch.from].kind == NodeKind::EndPoint;
        const bool toEnd = after.graph.nodes[branch.to].kind == NodeKind::EndPoint;
        if (fromEnd != toEnd) {
            EXPECT_GE(branch.length, kPrune);
        }
    }
}

// Per cell, the number of its 8-connected piece, pieces numbered in the reading order of
// their first cell; -1 off the skeleton.
std::vector<int> PieceNumbers(const BinaryGrid& grid) {
    const int width = grid.width(), height = grid.height();
    std::vector<int> number(static_cast<std::size_t>(width * height), -1);
    int pieces = 0;
    for (int start = 0; start < width * height; ++start) {
        if (number[start] >= 0 || !grid.at(start % width, start / width))
            continue;
        std::vector<int> pending{start};
        number[start] = pieces;
        while (!pending.empty()) {
            const int cell = pending.back();
            pending.pop_back();
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int x = cell % width + dx, y = cell / width + dy;
                    if (x < 0 || y < 0 || x >= width || y >= height || number[y * width + x] >= 0 ||
                        !grid.at(x, y))
                        continue;
                    number[y * width + x] = pieces;
                    pending.push_back(y * width + x);
                }
        }
        ++pieces;
    }
    return number;
}

// Measuring lists no branch cells and only the first of a node's; everything else must be as
// when they are listed, joins through nodes with two ends and pruning included, and pieces
// numbered as the grid orders them.
TEST_P(Scribble, MeasuredGraphIsTheSameGraph) {
    const unsigned seed = GetParam();
    for (const BinaryGrid& picture : {ScribblePicture(seed), Noise(seed), Noise(seed, 129, 67, 70),
                                      Noise(seed, 65, 300, 30), Noise(seed, 200, 150, 90)})
        for (const double prune : {0.0, 12.0}) {
            const BinaryGrid skeleton = Thinned(picture);
            const SkeletonAnalysis all = AnalyzeSkeleton(skeleton, prune);
            const SkeletonMeasurement measurement = MeasureSkeleton(skeleton, prune);
            EXPECT_EQ(measurement.minimal, all.minimal);
            const SkeletonGraph& full = all.graph;
            const std::vector<int> piece = PieceNumbers(all.minimal);
            const auto pieceAt = [&](Pixel cell) {
                return static_cast<std::uint32_t>(piece[cell.y * skeleton.width() + cell.x]);
            };
            // Built lean, on one thread or its branches traced on several, or shed from the
            // full graph.
            ThreadTeam team(8, ThreadTeam::Sharing::Always);
            for (const MeasuredGraph& lean :
                 {measurement.graph, MeasureSkeletonGraph(all.minimal, team),
                  MeasureSkeletonGraph(all.minimal, 1), MeasuredGraphOf(full)}) {
                EXPECT_EQ(lean.components, full.components);
                EXPECT_EQ(FiguresOf(lean), FiguresOf(full));
                ASSERT_EQ(lean.nodes.size(), full.nodes.size());
                EXPECT_EQ(lean.nodePixels.size(), full.nodes.size())
                    << "the first cell of each node";
                for (std::size_t i = 0; i < full.nodes.size(); ++i) {
                    const SkeletonNode &a = lean.nodes[i], &b = full.nodes[i];
                    EXPECT_TRUE(a.kind == b.kind && a.component == b.component &&
                                lean.position(a) == full.position(b) && a.pixelCount == 1)
                        << "node " << i;
                    EXPECT_EQ(b.component, pieceAt(full.position(b))) << "node " << i;
                }
                ASSERT_EQ(lean.branches.size(), full.branches.size());
                for (std::size_t i = 0; i < full.branches.size(); ++i) {
                    const MeasuredBranch& a = lean.branches[i];
                    const SkeletonPath& b = full.branches[i];
                    EXPECT_TRUE(a.from == b.from && a.to == b.to && a.length == b.length &&
                                lean.nodes[a.from].component == b.component)
                        << "branch " << i;
                }
                ASSERT_EQ(lean.cycles.size(), full.cycles.size());
                EXPECT_EQ(lean.cycleStarts.size(), full.cycles.size());
                for (std::size_t i = 0; i < full.cycles.size(); ++i) {
                    const SkeletonPath &a = lean.cycles[i], &b = full.cycles[i];
                    const Pixel first = full.pathPixels[b.firstPixel];
                    EXPECT_TRUE(a.component == b.component && a.length == b.length &&
                                a.pixelCount == 1 && lean.cycleStarts[a.firstPixel] == first)
                        << "cycle " << i;
                    EXPECT_EQ(b.component, pieceAt(first)) << "cycle " << i;
                }
            }
        }
}

INSTANTIATE_TEST_SUITE_P(Analysis, Scribble, ::testing::Values(1u, 2u, 3u, 4u));

} // namespace
} // namespace testing
} // namespace skel
