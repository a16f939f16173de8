#include "VolumeSkeletonAnalysis.h"

#include "VolumePruning.h"
#include "VolumeThinning.h"

#include <cmath>
#include <gtest/gtest.h>
#include <numbers>
#include <ostream>
#include <string>
#include <vector>

namespace skel {

void PrintTo(const SkeletonFigures& f, std::ostream* out); // SkeletonAnalysisTest.cpp

namespace testing {
namespace {

struct Step {
    int x, y, z;
};

// Sets the voxels from `from` on, `count` steps of `step`, `from` included.
void Line(BitVolume& volume, Voxel from, Step step, int count) {
    for (int i = 0; i <= count; ++i)
        volume.set(from.x + i * step.x, from.y + i * step.y, from.z + i * step.z, true);
}

SkeletonFigures Figures(int components, int ends, int junctions, int branches, int loops,
                        int isolatedLoops, double length) {
    SkeletonFigures figures;
    figures.components = static_cast<std::uint32_t>(components);
    figures.endPoints = static_cast<std::size_t>(ends);
    figures.junctions = static_cast<std::size_t>(junctions);
    figures.branches = static_cast<std::size_t>(branches);
    figures.loops = static_cast<std::size_t>(loops);
    figures.isolatedLoops = static_cast<std::size_t>(isolatedLoops);
    figures.length = length;
    return figures;
}

// Lengths summed in another order differ in their last bits.
double Rounded(double length) {
    return std::round(length * 1e9) / 1e9;
}

SkeletonFigures Measured(const BitVolume& skeleton) {
    SkeletonFigures figures = FiguresOf(BuildVolumeSkeletonGraph(skeleton));
    figures.length = Rounded(figures.length);
    return figures;
}

BitVolume Rod(int depth = 3) {
    BitVolume volume(70, 3, depth); // across a word's end
    Line(volume, {1, 1, 1}, {1, 0, 0}, 67);
    return volume;
}

// Arms of 5 voxels along both ways of every axis. The centre and the six voxels around it
// touch one another, so they are one junction, and each arm's branch ends at its first voxel.
BitVolume Cross() {
    BitVolume volume(13, 13, 13);
    for (const Step arm : {Step{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}})
        Line(volume, {6, 6, 6}, arm, 5);
    return volume;
}

// The twelve edges of a cube 9 voxels wide; each corner and the three voxels next to it are
// one junction.
BitVolume WireFrame() {
    BitVolume volume(11, 11, 11);
    for (int a = 1; a <= 9; a += 8)
        for (int b = 1; b <= 9; b += 8) {
            Line(volume, {1, a, b}, {1, 0, 0}, 8);
            Line(volume, {a, 1, b}, {0, 1, 0}, 8);
            Line(volume, {a, b, 1}, {0, 0, 1}, 8);
        }
    return volume;
}

TEST(VolumeSkeletonAnalysis, MeasuresShapesOfKnownFigures) {
    BitVolume ring(12, 12, 6); // in a plane, its corners cut: no nodes
    Line(ring, {2, 1, 1}, {1, 0, 0}, 7);
    Line(ring, {2, 10, 1}, {1, 0, 0}, 7);
    Line(ring, {1, 2, 1}, {0, 1, 0}, 7);
    Line(ring, {10, 2, 1}, {0, 1, 0}, 7);
    const double ringLength = Rounded(28 + 4 * std::numbers::sqrt2);
    BitVolume ringWithTail = ring;
    Line(ringWithTail, {5, 1, 2}, {0, 0, 1}, 2);
    // A bump of one voxel touches three of the ring's, which become one junction with it; but
    // only the ring meets that junction, from both sides, so it stays a cycle.
    BitVolume ringWithBump = ring;
    ringWithBump.set(5, 1, 2, true);
    BitVolume pieces(80, 4, 4); // a dot, a diagonal line, the first piece being the dot
    pieces.set(70, 0, 0, true);
    Line(pieces, {2, 1, 1}, {1, 1, 1}, 2);
    const struct {
        const char* name;
        BitVolume skeleton;
        SkeletonFigures expected;
    } cases[] = {
        {"rod", Rod(), Figures(1, 2, 0, 1, 0, 0, 67)},
        {"cross", Cross(), Figures(1, 6, 1, 6, 0, 0, 6 * 4)},
        {"wire frame", WireFrame(), Figures(1, 0, 8, 12, 5, 0, 12 * 6)},
        {"ring", ring, Figures(1, 0, 0, 0, 1, 1, ringLength)},
        {"ring with a tail", ringWithTail, Figures(1, 1, 1, 2, 1, 0, ringLength)},
        {"ring with a bump", ringWithBump, Figures(1, 0, 0, 0, 1, 1, ringLength)},
        {"dot and line", pieces, Figures(2, 2, 0, 1, 0, 0, Rounded(2 * std::sqrt(3.0)))},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Measured(c.skeleton), c.expected) << c.name;
}

TEST(VolumeSkeletonAnalysis, BranchesRunBetweenTheirNodesInRasterOrder) {
    const VolumeSkeletonGraph graph = BuildVolumeSkeletonGraph(Cross());
    ASSERT_EQ(graph.nodes.size(), 7u);
    // The arm towards -z ends first in raster order; the junction's first voxel is the one
    // in front of the centre.
    EXPECT_EQ(graph.position(graph.nodes[0]), (Voxel{6, 6, 1}));
    EXPECT_EQ(graph.nodes[0].kind, NodeKind::EndPoint);
    EXPECT_EQ(graph.position(graph.nodes[1]), (Voxel{6, 6, 5}));
    EXPECT_EQ(graph.nodes[1].kind, NodeKind::Junction);
    EXPECT_EQ(graph.nodes[1].pixelCount, 7u);
    for (const SkeletonPath& branch : graph.branches) {
        ASSERT_EQ(branch.pixelCount, 5u);
        const Voxel from = graph.pathVoxels[branch.firstPixel];
        const Voxel to = graph.pathVoxels[branch.firstPixel + 4];
        const auto has = [&](const SkeletonNode& node, Voxel at) {
            for (std::uint32_t k = node.firstPixel; k < node.firstPixel + node.pixelCount; ++k)
                if (graph.nodeVoxels[k] == at)
                    return true;
            return false;
        };
        EXPECT_TRUE(has(graph.nodes[branch.from], from));
        EXPECT_TRUE(has(graph.nodes[branch.to], to));
    }
}

TEST(VolumeSkeletonAnalysis, LengthsScaleWithTheSpacingOfEachAxis) {
    const VoxelSpacing spacing{2.5, 0.5, 2};
    const struct {
        Step step;
        double length; // of one step
    } cases[] = {
        {{1, 0, 0}, 2},
        {{0, 1, 0}, 0.5},
        {{0, 0, 1}, 2.5},
        {{1, 1, 0}, std::hypot(2, 0.5)},
        {{1, 0, 1}, std::hypot(2, 2.5)},
        {{1, -1, 1}, std::sqrt(4 + 0.25 + 6.25)},
    };
    for (const auto& c : cases) {
        BitVolume volume(20, 20, 20);
        Line(volume, {5, 10, 5}, c.step, 9);
        EXPECT_NEAR(FiguresOf(BuildVolumeSkeletonGraph(volume, spacing)).length, 9 * c.length, 1e-9)
            << c.step.x << "," << c.step.y << "," << c.step.z;
    }
}

TEST(VolumeSkeletonAnalysis, ThinnedHelixIsOneBranchOfItsLength) {
    // A thick coil, thinned: three turns of radius 12 rising 10 a turn.
    constexpr double kRadius = 12, kRise = 10, kTurns = 3, kThickness = 2.2;
    BitVolume coil(32, 32, 38);
    for (int z = 0; z < coil.depth(); ++z)
        for (int y = 0; y < coil.height(); ++y)
            for (int x = 0; x < coil.width(); ++x) {
                const double angle = std::atan2(y - 15.5, x - 15.5);
                const double across = std::hypot(x - 15.5, y - 15.5) - kRadius;
                for (int turn = 0; turn < kTurns; ++turn) {
                    const double height = 4 + (angle / (2 * std::numbers::pi) + 0.5 + turn) * kRise;
                    if (std::hypot(across, z - height) <= kThickness)
                        coil.set(x, y, z, true);
                }
            }
    ThinVolume(coil, 1);
    const SkeletonFigures figures = FiguresOf(BuildVolumeSkeletonGraph(coil));
    EXPECT_EQ(figures.components, 1u);
    EXPECT_EQ(figures.endPoints, 2u);
    EXPECT_EQ(figures.junctions, 0u);
    EXPECT_EQ(figures.loops, 0u);
    const double turn = std::hypot(2 * std::numbers::pi * kRadius, kRise);
    // The thinning shortens the ends by about the thickness; steps between voxels lengthen a
    // curve by up to about a tenth.
    EXPECT_NEAR(figures.length, 1.05 * kTurns * turn, 0.06 * kTurns * turn);
}

TEST(VolumeSkeletonAnalysis, JunctionWithTwoBranchEndsIsNoNode) {
    // A rod with a block of eight voxels in its way: every voxel of the block has three or more
    // neighbours, but only the rod's two halves meet it.
    BitVolume volume(30, 4, 4);
    Line(volume, {1, 1, 1}, {1, 0, 0}, 26);
    for (int z = 1; z <= 2; ++z)
        for (int y = 1; y <= 2; ++y)
            for (int x = 10; x <= 11; ++x)
                volume.set(x, y, z, true);
    const VolumeSkeletonGraph graph = BuildVolumeSkeletonGraph(volume);
    const SkeletonFigures figures = FiguresOf(graph);
    EXPECT_EQ(figures.endPoints, 2u);
    EXPECT_EQ(figures.junctions, 0u);
    EXPECT_EQ(figures.branches, 1u);
    EXPECT_EQ(figures.loops, 0u);
    EXPECT_EQ(graph.branches[0].pixelCount, 27u + 6u); // the rod and the block's other voxels
}

TEST(VolumeSkeletonAnalysis, PruningRemovesShortSpursAndTheirStubs) {
    const BitVolume rod = Rod(12);
    BitVolume spurred = rod;
    Line(spurred, {30, 1, 1}, {0, 0, 1}, 2); // a spur one step long off the rod's side
    BitVolume tall = rod;
    Line(tall, {30, 1, 1}, {0, 0, 1}, 10); // nine steps long; the rod's halves 28 and 37
    EXPECT_TRUE(PruneVolumeSpurs(spurred, 3) == rod)
        << "a short spur and the junction voxels only it needed go";
    EXPECT_TRUE(PruneVolumeSpurs(tall, 3) == tall) << "a long one stays";
    EXPECT_EQ(FiguresOf(AnalyzeVolumeSkeleton(tall, {}, 3).graph).branches, 3u);
    EXPECT_TRUE(PruneVolumeSpurs(tall, 20) == rod);
    // With the planes 5 apart, the spur is 45 long.
    EXPECT_TRUE(PruneVolumeSpurs(tall, 20, {5, 1, 1}) == tall);
    // Then at 40 both halves of the rod are the short spurs, and go.
    const BitVolume spurAlone = PruneVolumeSpurs(tall, 40, {5, 1, 1});
    EXPECT_FALSE(spurAlone.at(5, 1, 1));
    EXPECT_FALSE(spurAlone.at(60, 1, 1));
    EXPECT_TRUE(spurAlone.at(30, 1, 11));
}

TEST(VolumeSkeletonAnalysis, PruningKeepsTheTwoLongestWhereAllAreSpurs) {
    BitVolume tripod(20, 20, 20);
    Line(tripod, {10, 10, 10}, {1, 0, 0}, 4);
    Line(tripod, {10, 10, 10}, {0, 1, 0}, 6);
    Line(tripod, {10, 10, 10}, {0, 0, 1}, 8);
    const VolumeSkeletonAnalysis pruned = AnalyzeVolumeSkeleton(tripod, {}, 50);
    // The shortest arm goes, and the corner its junction leaves is cut: the other two meet
    // diagonally.
    SkeletonFigures figures = FiguresOf(pruned.graph);
    figures.length = Rounded(figures.length);
    EXPECT_EQ(figures, Figures(1, 2, 0, 1, 0, 0, Rounded(12 + std::numbers::sqrt2)));
    for (const int x : {11, 12, 13, 14})
        EXPECT_FALSE(pruned.skeleton.at(x, 10, 10)) << x;
    EXPECT_TRUE(pruned.skeleton.at(10, 16, 10));
    EXPECT_TRUE(pruned.skeleton.at(10, 10, 18));
}

} // namespace
} // namespace testing
} // namespace skel
