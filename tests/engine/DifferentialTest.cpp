#include "AnalysisKernels.h"
#include "GridConversion.h"
#include "GridText.h"
#include "MemoryImage.h"
#include "ReferenceThinning.h"
#include "Skeletonize.h"
#include "ThinUntilStable.h"
#include "ThinningPass.h"
#include "ThinningRule.h"
#include "ThreadTeam.h"
#include "UsingTarget.h"
#include "VectorTarget.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <tuple>

namespace skel::testing {
namespace {

// Grids of every kind the engine's word layout could get wrong: widths around multiples of 64
// and of the widest vectors' 512, shapes cut by every border, lines one cell wide, two-cell
// diagonals, sparse and dense noise.
class GridMaker {
public:
    explicit GridMaker(unsigned seed) : random_(seed) {}

    reference::Grid make(unsigned seed) {
        static constexpr int kWidths[] = {0,   1,   2,   3,   63,  64,  65,  127, 128,
                                          129, 191, 255, 256, 257, 300, 511, 512, 513};
        int width = seed % 3 == 0 ? kWidths[seed / 3 % std::size(kWidths)] : uniform(1, 200);
        int height = seed % 11 == 0 ? uniform(0, 3) : uniform(1, seed % 7 == 0 ? 300 : 90);
        if (seed % 29 == 28) {
            width = uniform(250, 300);
            height = uniform(250, 300);
        }
        reference::Grid grid(width, height);
        switch (seed % 5) {
        case 0:
            noise(grid, uniform(5, 95));
            break;
        case 1:
            blobs(grid);
            break;
        case 2:
            lines(grid);
            break;
        case 3:
            strokes(grid);
            break;
        default:
            blobs(grid);
            noise(grid, uniform(5, 30));
            break;
        }
        return grid;
    }

private:
    int uniform(int low, int high) { return std::uniform_int_distribution(low, high)(random_); }

    static void paint(reference::Grid& grid, int x, int y, std::int32_t value = 1) {
        if (x >= 0 && y >= 0 && x < grid.width && y < grid.height)
            grid.columns[x][y] = value;
    }

    // Flips about the given percentage of cells, so that noise also cuts holes in earlier shapes.
    void noise(reference::Grid& grid, int percent) {
        for (int x = 0; x < grid.width; ++x)
            for (int y = 0; y < grid.height; ++y)
                if (uniform(1, 100) <= percent)
                    paint(grid, x, y, 1 - grid.columns[x][y]);
    }

    // Rectangles and discs, some sticking out of the grid on any side.
    void blobs(reference::Grid& grid) {
        for (int count = uniform(1, 6); count > 0; --count) {
            const int x0 = uniform(-20, grid.width), y0 = uniform(-20, grid.height);
            const int w = uniform(1, 90), h = uniform(1, 90);
            const bool disc = uniform(0, 1) == 1;
            for (int x = x0; x < x0 + w; ++x)
                for (int y = y0; y < y0 + h; ++y) {
                    const double dx = (x - x0 + 0.5) / w - 0.5, dy = (y - y0 + 0.5) / h - 0.5;
                    if (!disc || dx * dx + dy * dy <= 0.25)
                        paint(grid, x, y);
                }
        }
    }

    // Horizontal, vertical and diagonal lines one cell wide, and diagonals two cells wide.
    void lines(reference::Grid& grid) {
        for (int count = uniform(1, 8); count > 0; --count) {
            const int x0 = uniform(-5, grid.width + 5), y0 = uniform(-5, grid.height + 5);
            static constexpr int kSteps[][2] = {{1, 0}, {0, 1}, {1, 1}, {1, -1}};
            const auto& step = kSteps[uniform(0, 3)];
            const bool doubled = step[0] != 0 && step[1] != 0 && uniform(0, 1) == 1;
            for (int i = 0, length = uniform(1, 150); i < length; ++i) {
                paint(grid, x0 + i * step[0], y0 + i * step[1]);
                if (doubled)
                    paint(grid, x0 + i * step[0] + 1, y0 + i * step[1]);
            }
        }
    }

    // Thick straight strokes, like a scanned drawing.
    void strokes(reference::Grid& grid) {
        for (int count = uniform(1, 5); count > 0; --count) {
            const double ax = uniform(-10, grid.width + 10), ay = uniform(-10, grid.height + 10);
            const double bx = uniform(-10, grid.width + 10), by = uniform(-10, grid.height + 10);
            const double radius = uniform(2, 18) / 4.0;
            const double lengthSquared =
                std::max((bx - ax) * (bx - ax) + (by - ay) * (by - ay), 1.0);
            for (int x = 0; x < grid.width; ++x)
                for (int y = 0; y < grid.height; ++y) {
                    const double t = std::clamp(
                        ((x - ax) * (bx - ax) + (y - ay) * (by - ay)) / lengthSquared, 0.0, 1.0);
                    const double dx = x - ax - t * (bx - ax), dy = y - ay - t * (by - ay);
                    if (dx * dx + dy * dy <= radius * radius)
                        paint(grid, x, y);
                }
        }
    }

    std::mt19937 random_;
};

constexpr unsigned kCases = 300;

std::vector<std::int64_t> Widen(const std::vector<int>& counts) {
    return {counts.begin(), counts.end()};
}

MemoryImage PictureOf(const reference::Grid& grid) {
    MemoryImage image(grid.width, grid.height, 0xFEFFFF);
    for (int x = 0; x < grid.width; ++x)
        for (int y = 0; y < grid.height; ++y)
            if (grid.columns[x][y] != 0)
                image.set(x, y, kWhite);
    return image;
}

struct Case {
    unsigned seed;
    reference::Grid original;
    reference::Grid thinned;
    std::vector<std::int64_t> counts;
};

// Thinned once per test process by the plain rule.
const std::vector<Case>& Cases() {
    static const std::vector<Case> cases = [] {
        std::vector<Case> made;
        for (unsigned seed = 0; seed < kCases; ++seed) {
            reference::Grid original = GridMaker(seed).make(seed);
            reference::Grid thinned = original;
            std::vector<std::int64_t> counts = Widen(reference::Thin(thinned));
            made.push_back({seed, std::move(original), std::move(thinned), std::move(counts)});
        }
        return made;
    }();
    return cases;
}

// Runs check on every case and stops at the first that fails.
template <class Check> void ForEachCase(Check&& check) {
    for (const Case& c : Cases()) {
        SCOPED_TRACE(::testing::Message() << "seed " << c.seed << ", " << c.original.width << " x "
                                          << c.original.height);
        check(c);
        if (::testing::Test::HasFailure())
            return;
    }
}

// Every target this processor runs gives the plain rule's cells.
class EveryTarget : public ::testing::TestWithParam<VectorTarget> {};

TEST_P(EveryTarget, ThinUntilStableMatchesReference) {
    const UsingTarget onTarget(GetParam());
    ForEachCase([](const Case& c) {
        BinaryGrid grid = FromReference(c.original);
        EXPECT_EQ(ThinUntilStable(grid), c.counts);
        EXPECT_TRUE(grid == FromReference(c.thinned));
    });
}

TEST_P(EveryTarget, SinglePassesMatchReference) {
    const UsingTarget onTarget(GetParam());
    ForEachCase([](const Case& c) {
        BinaryGrid grid = FromReference(c.original);
        MarkGrid marks(grid.width(), grid.height());
        std::vector<std::int64_t> counts;
        for (int kind = 1; counts.empty() || counts.back() != 0; kind = 3 - kind)
            counts.push_back(ThinningPass(grid, marks, kind));
        EXPECT_EQ(counts, c.counts);
        EXPECT_TRUE(grid == FromReference(c.thinned));
    });
}

TEST_P(EveryTarget, SkeletonizeDrawsReferenceResult) {
    const UsingTarget onTarget(GetParam());
    ForEachCase([](const Case& c) {
        const MemoryImage source = PictureOf(c.original);
        MemoryImage target(1, 1);
        Skeletonize(source, target);
        ASSERT_EQ(target.width(), c.original.width);
        ASSERT_EQ(target.height(), c.original.height);
        for (int x = 0; x < c.original.width; ++x)
            for (int y = 0; y < c.original.height; ++y)
                ASSERT_EQ(target.at(x, y), c.thinned.columns[x][y] != 0 ? kRed : kBlack)
                    << x << "," << y;
    });
}

// Checks that the analysis sorts the cells of every row of grid by their count of neighbours as
// counting them one by one does.
void ExpectCellsSortedByNeighbours(const BinaryGrid& grid) {
    const auto words = static_cast<std::size_t>(grid.wordsPerRow());
    std::vector<BitGrid::Word> ends(words), lines(words), junctions(words);
    for (int y = 0; y < grid.height(); ++y) {
        ActiveAnalysisKernels().degreesRun(grid.words(), grid.wordIndex(y, 0), words, grid.stride(),
                                           ends.data(), lines.data(), junctions.data());
        for (int x = 0; x < grid.width(); ++x) {
            int neighbours = 0;
            for (int dx = -1; dx <= 1; ++dx)
                for (int dy = -1; dy <= 1; ++dy)
                    neighbours += (dx != 0 || dy != 0) && grid.at(x + dx, y + dy) ? 1 : 0;
            const bool set = grid.at(x, y);
            const auto in = [&](const std::vector<BitGrid::Word>& row) {
                return ((row[static_cast<std::size_t>(x / 64)] >> (x % 64)) & 1) != 0;
            };
            ASSERT_EQ(in(ends), set && neighbours == 1) << x << "," << y;
            ASSERT_EQ(in(lines), set && neighbours == 2) << x << "," << y;
            ASSERT_EQ(in(junctions), set && neighbours >= 3) << x << "," << y;
        }
    }
}

// Thinned and unthinned grids of every width, and rows wide enough for the widest vectors to
// run several times before a tail, sparse to dense.
TEST_P(EveryTarget, AnalysisSortsCellsByTheirNeighbours) {
    const UsingTarget onTarget(GetParam());
    ForEachCase([](const Case& c) {
        ExpectCellsSortedByNeighbours(FromReference(c.original));
        ExpectCellsSortedByNeighbours(FromReference(c.thinned));
    });
    std::mt19937 random(5);
    for (const int percent : {5, 30, 50, 70, 95}) {
        SCOPED_TRACE(::testing::Message() << percent << "% set");
        BinaryGrid grid(64 * 19 + 37, 12);
        for (int y = 0; y < grid.height(); ++y)
            for (int x = 0; x < grid.width(); ++x)
                grid.set(x, y, static_cast<int>(random() % 100) < percent);
        ExpectCellsSortedByNeighbours(grid);
    }
}

INSTANTIATE_TEST_SUITE_P(Kernels, EveryTarget, ::testing::ValuesIn(AvailableVectorTargets()),
                         TargetName);

// Any number of threads on any target gives the same cells. These teams share even the smallest
// pass and picture, so that every case puts the cuts between threads somewhere new.
class EveryThreadCount : public ::testing::TestWithParam<std::tuple<VectorTarget, int>> {
protected:
    UsingTarget onTarget{std::get<0>(GetParam())};
    ThreadTeam team{std::get<1>(GetParam()), ThreadTeam::Sharing::Always};
};

TEST_P(EveryThreadCount, ThinUntilStableMatchesReference) {
    ForEachCase([&](const Case& c) {
        BinaryGrid grid = FromReference(c.original);
        EXPECT_EQ(ThinUntilStable(grid, team), c.counts);
        EXPECT_TRUE(grid == FromReference(c.thinned));
    });
}

TEST_P(EveryThreadCount, BuildAndDrawReadAndWriteEveryRowOnce) {
    ForEachCase([&](const Case& c) {
        const MemoryImage source = PictureOf(c.original);
        EXPECT_TRUE(BuildGrid(source, team) == FromReference(c.original));
        MemoryImage target(c.original.width, c.original.height, MemoryImage::kUnwritten);
        DrawGrid(FromReference(c.thinned), target, team);
        const std::vector<int> once(static_cast<std::size_t>(c.original.height),
                                    c.original.width > 0 ? 1 : 0);
        EXPECT_EQ(source.rowReads(), once);
        EXPECT_EQ(target.rowWrites(), once);
        for (int x = 0; x < c.original.width; ++x)
            for (int y = 0; y < c.original.height; ++y)
                ASSERT_EQ(target.at(x, y), c.thinned.columns[x][y] != 0 ? kRed : kBlack)
                    << x << "," << y;
    });
}

INSTANTIATE_TEST_SUITE_P(Threads, EveryThreadCount,
                         ::testing::Combine(::testing::ValuesIn(AvailableVectorTargets()),
                                            ::testing::Values(1, 2, 3, 8)),
                         [](const auto& test) {
                             return std::string(NameOf(std::get<0>(test.param))) + "_" +
                                    std::to_string(std::get<1>(test.param));
                         });

TEST(Differential, NeighbourhoodCountsMatchReference) {
    ForEachCase([](const Case& c) {
        const BinaryGrid grid = FromReference(c.original);
        for (int x = 0; x < c.original.width; ++x)
            for (int y = 0; y < c.original.height; ++y) {
                ASSERT_EQ(CountTransitions(grid, x, y),
                          reference::CountTransitions(c.original, x, y))
                    << x << "," << y;
                int neighbours = 0;
                for (int dx = -1; dx <= 1; ++dx)
                    for (int dy = -1; dy <= 1; ++dy)
                        neighbours += (dx != 0 || dy != 0) ? c.original.at(x + dx, y + dy) : 0;
                ASSERT_EQ(CountNeighbours(grid, x, y), neighbours) << x << "," << y;
            }
    });
}

// Large enough for passes to be shared between threads; single passes are the reference here,
// being checked against the plain rule above.
BinaryGrid MakeLargeGrid(bool blobs) {
    std::mt19937 random(blobs ? 11 : 12);
    BinaryGrid grid(4100, 2000);
    if (!blobs) {
        for (int y = 0; y < grid.height(); ++y)
            for (int x = 0; x < grid.width(); ++x)
                grid.set(x, y, random() % 2 == 0);
        return grid;
    }
    for (int disc = 0; disc < 800; ++disc) {
        const int cx = static_cast<int>(random() % 4100), cy = static_cast<int>(random() % 2000);
        const int r = 10 + static_cast<int>(random() % 70);
        for (int y = std::max(0, cy - r); y < std::min(grid.height(), cy + r); ++y)
            for (int x = std::max(0, cx - r); x < std::min(grid.width(), cx + r); ++x)
                if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r)
                    grid.set(x, y, true);
    }
    return grid;
}

// Blobs or noise, the target and how many threads; the baseline's single passes are the
// reference.
class LargeGrids : public ::testing::TestWithParam<std::tuple<bool, VectorTarget, int>> {};

TEST_P(LargeGrids, ThinUntilStableMatchesBaselineSinglePasses) {
    const auto [blobs, target, threads] = GetParam();
    BinaryGrid expected = MakeLargeGrid(blobs);
    BinaryGrid grid = expected;
    std::vector<std::int64_t> expectedCounts;
    {
        const UsingTarget baseline(VectorTarget::Baseline);
        MarkGrid expectedMarks(grid.width(), grid.height());
        for (int kind = 1; expectedCounts.empty() || expectedCounts.back() != 0; kind = 3 - kind)
            expectedCounts.push_back(ThinningPass(expected, expectedMarks, kind));
    }
    const UsingTarget onTarget(target);
    EXPECT_EQ(ThinUntilStable(grid, threads), expectedCounts);
    EXPECT_TRUE(grid == expected);
}

INSTANTIATE_TEST_SUITE_P(NoiseAndBlobs, LargeGrids,
                         ::testing::Combine(::testing::Bool(),
                                            ::testing::ValuesIn(AvailableVectorTargets()),
                                            ::testing::Values(1, 2, 3, 8)));

} // namespace
} // namespace skel::testing
