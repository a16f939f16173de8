#include "PieceKeeping.h"

#include "GridText.h"
#include "ThinUntilStable.h"

#include <gtest/gtest.h>
#include <random>
#include <utility>
#include <vector>

namespace skel::testing {
namespace {

struct Example {
    const char* name;
    GridText shape;
    GridText kept; // the thinned shape with kept cells, in the shape's frame
    std::int64_t vanished;
};

const Example kExamples[] = {
    // Four cells at equal distance from the centre: the upper row, then the left.
    {"Block2x2", {"##", "##"}, {"#.", ".."}, 1},
    {"Bar", {"#########"}, {"#########"}, 0},
    {"BlockAndBar",
     {"##....", "##....", "......", "######"},
     {"#.....", "......", "......", "######"},
     1},
    // Pieces that keep cells of their own are left as they are.
    {"Block3x4", {"###", "###", "###", "###"}, {".#.", ".#.", "...", "..."}, 0},
    // Two blocks touching at a corner are one piece, which keeps two cells.
    {"DiagonalBlocks", {"##..", "##..", "..##", "..##"}, {"....", ".#..", "..#.", "...."}, 0},
};

TEST(PieceKeepingTest, KeepsOneCellOfEachErasedPiece) {
    for (const Example& example : kExamples) {
        SCOPED_TRACE(example.name);
        for (int border : {0, 2}) {
            SCOPED_TRACE(border);
            const BinaryGrid shapes = GridFromText(example.shape, border);
            BinaryGrid skeleton = shapes;
            ThinUntilStable(skeleton, 1);
            EXPECT_EQ(CountVanishedPieces(shapes, skeleton), example.vanished);
            EXPECT_EQ(KeepVanishedPieces(shapes, skeleton), example.vanished);
            const BinaryGrid framed = GridFromText(example.kept, border);
            EXPECT_EQ(ShapeText(skeleton), ShapeText(framed));
            EXPECT_EQ(skeleton, framed) << "in place";
        }
    }
}

// Flood fill over cells, with exact centre distances.
std::vector<std::pair<int, int>> ReferenceKept(const BinaryGrid& shapes,
                                               const BinaryGrid& skeleton) {
    const int w = shapes.width(), h = shapes.height();
    std::vector<bool> seen(std::size_t(w) * h);
    std::vector<std::pair<int, int>> kept;
    for (int y0 = 0; y0 < h; ++y0)
        for (int x0 = 0; x0 < w; ++x0) {
            if (!shapes.at(x0, y0) || seen[std::size_t(y0) * w + x0])
                continue;
            std::vector<std::pair<int, int>> piece{{x0, y0}}, stack{{x0, y0}};
            seen[std::size_t(y0) * w + x0] = true;
            while (!stack.empty()) {
                const auto [x, y] = stack.back();
                stack.pop_back();
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int nx = x + dx, ny = y + dy;
                        if (shapes.at(nx, ny) && !seen[std::size_t(ny) * w + nx]) {
                            seen[std::size_t(ny) * w + nx] = true;
                            piece.emplace_back(nx, ny);
                            stack.emplace_back(nx, ny);
                        }
                    }
            }
            long long n = 0, sx = 0, sy = 0;
            bool remains = false;
            for (const auto& [x, y] : piece) {
                ++n, sx += x, sy += y;
                remains = remains || skeleton.at(x, y);
            }
            if (remains)
                continue;
            std::pair<int, int> best{-1, -1};
            long long bestDistance = -1;
            for (const auto& [x, y] : piece) {
                const long long distance =
                    (n * x - sx) * (n * x - sx) + (n * y - sy) * (n * y - sy);
                if (bestDistance < 0 || distance < bestDistance ||
                    (distance == bestDistance &&
                     std::pair(y, x) < std::pair(best.second, best.first)))
                    best = {x, y}, bestDistance = distance;
            }
            kept.push_back(best);
        }
    return kept;
}

// Widths on either side of a word, specks and strokes, and skeletons that
// are any part of the shapes, not only thinned ones: one cell in four, or so
// few that most pieces reach theirs only by winding up and down the rows. The
// sparsest pictures have fewer runs than words, which counting labels alone.
TEST(PieceKeepingTest, MatchesAFloodFillOnRandomPictures) {
    std::mt19937 random(5);
    for (const auto& [w, h] : {std::pair{63, 9}, {64, 12}, {65, 7}, {130, 20}, {200, 3}}) {
        for (int density : {1, 15, 50, 85}) {
            for (unsigned rarity : {4u, 300u}) {
                SCOPED_TRACE(::testing::Message()
                             << w << "x" << h << " at " << density << "%, 1 in " << rarity);
                BinaryGrid shapes(w, h), skeleton(w, h);
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x)
                        if (int(random() % 100) < density) {
                            shapes.set(x, y, true);
                            skeleton.set(x, y, random() % rarity == 0);
                        }
                BinaryGrid expected = skeleton;
                const std::vector<std::pair<int, int>> kept = ReferenceKept(shapes, skeleton);
                for (const auto& [x, y] : kept)
                    expected.set(x, y, true);

                EXPECT_EQ(CountVanishedPieces(shapes, skeleton), std::int64_t(kept.size()));
                EXPECT_EQ(KeepVanishedPieces(shapes, skeleton), std::int64_t(kept.size()));
                EXPECT_EQ(ShapeText(skeleton), ShapeText(expected));
            }
        }
    }
}

// Counting sweeps down the rows and back up before it labels what is left: a piece reaching its
// skeleton cell only by going down, up and down again is still kept, beside a speck that
// vanishes and a piece whose bottom row runs from its skeleton cell across a word's edge.
TEST(PieceKeepingTest, CountsPiecesThatWindUpAndDown) {
    const GridText shapes = {"#.###.#...#......#", "#.#.#.#.#.#......#", "#.#.#.#...#......#",
                             "###.###...########"};
    const GridText skeleton = {".................#", "..................", "#.................",
                               ".................."};
    for (int border : {0, 1, 50}) {
        SCOPED_TRACE(border);
        EXPECT_EQ(CountVanishedPieces(GridFromText(shapes, border), GridFromText(skeleton, border)),
                  1);
    }
}

} // namespace
} // namespace skel::testing
