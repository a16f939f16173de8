#include "GridText.h"
#include "ReferenceThinning.h"
#include "ThinUntilStable.h"
#include "ThinningPass.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace skel::testing {
namespace {

struct Example {
    const char* name;
    GridText shape;
    GridText result; // in the shape's frame
    std::vector<std::int64_t> counts;
};

const Example kExamples[] = {
    {"NoForeground", {"...", "...", "..."}, {"...", "...", "..."}, {0}},
    {"SingleCell", {"#"}, {"#"}, {0}},
    {"HorizontalLine", {"######"}, {"######"}, {0}},
    {"TwoThickStaircase",
     {"##....", ".##...", "..##..", "...##.", "....##"},
     {"##....", ".##...", "..##..", "...##.", "....##"},
     {0}},
    {"Block2x2", {"##", "##"}, {"..", ".."}, {4, 0}},
    {"Square3x3", {"###", "###", "###"}, {".#.", "##.", "..."}, {6, 0}},
    {"Bar9x3",
     {"#########", "#########", "#########"},
     {".........", "#######..", "........."},
     {12, 8, 0}},
    {"Bar3x9",
     {"###", "###", "###", "###", "###", "###", "###", "###", "###"},
     {".#.", ".#.", ".#.", ".#.", ".#.", ".#.", ".#.", "...", "..."},
     {12, 8, 0}},
    {"Rectangle5x7",
     {"#####", "#####", "#####", "#####", "#####", "#####", "#####"},
     {".....", "..#..", "..#..", "..#..", ".....", ".....", "....."},
     {12, 9, 7, 4, 0}},
};

class ThinningExample : public ::testing::TestWithParam<Example> {
protected:
    static constexpr int kBorder = 2;
    BinaryGrid shape() const { return GridFromText(GetParam().shape, kBorder); }
    BinaryGrid expected() const { return GridFromText(GetParam().result, kBorder); }
};

TEST_P(ThinningExample, SinglePassesGiveResultAndCounts) {
    BinaryGrid grid = shape();
    const BinaryGrid original = grid;
    MarkGrid marks(grid.width(), grid.height());
    std::vector<std::int64_t> counts;
    for (int kind = 1; counts.empty() || counts.back() != 0; kind = 3 - kind)
        counts.push_back(ThinningPass(grid, marks, kind));

    EXPECT_EQ(counts, GetParam().counts);
    EXPECT_EQ(ShapeText(grid), ShapeText(expected()));
    EXPECT_EQ(grid, expected());
    for (int y = 0; y < grid.height(); ++y)
        for (int x = 0; x < grid.width(); ++x)
            EXPECT_EQ(marks.at(x, y), original.at(x, y) && !grid.at(x, y)) << x << "," << y;
}

TEST_P(ThinningExample, MarksLeftOnForegroundCellsDoNotRemoveThem) {
    BinaryGrid grid = shape();
    MarkGrid marks(grid.width(), grid.height());
    for (int y = 0; y < grid.height(); ++y)
        for (int x = 0; x < grid.width(); ++x)
            marks.set(x, y, true);
    std::vector<std::int64_t> counts;
    for (int kind = 1; counts.empty() || counts.back() != 0; kind = 3 - kind)
        counts.push_back(ThinningPass(grid, marks, kind));
    EXPECT_EQ(counts, GetParam().counts);
    EXPECT_EQ(grid, expected());
}

TEST_P(ThinningExample, ThinUntilStableGivesResultAndCounts) {
    BinaryGrid grid = shape();
    std::vector<std::int64_t> told;
    const auto tell = [&](int pass, std::int64_t removed) {
        EXPECT_EQ(pass, static_cast<int>(told.size()) + 1);
        told.push_back(removed);
    };
    EXPECT_EQ(ThinUntilStable(grid, HardwareThreads(), tell), GetParam().counts);
    EXPECT_EQ(told, GetParam().counts) << "each pass is told as it ends";
    EXPECT_EQ(grid, expected());
}

TEST_P(ThinningExample, ReferenceRuleAgrees) {
    reference::Grid grid = ToReference(shape());
    const std::vector<int> counts = reference::Thin(grid);
    EXPECT_EQ(std::vector<std::int64_t>(counts.begin(), counts.end()), GetParam().counts);
    EXPECT_EQ(FromReference(grid), expected());
}

// Thinning stops at the first pass that selects nothing, so its result is left alone by one
// kind of pass, if not by the other; a shape still to be thinned is by neither.
TEST_P(ThinningExample, WhatThinningWouldStillRemove) {
    BinaryGrid grid = shape();
    MarkGrid marks(grid.width(), grid.height());
    BinaryGrid second = grid;
    const std::int64_t byEither =
        std::min(ThinningPass(grid, marks, 1), ThinningPass(second, marks, 2));
    EXPECT_EQ(CellsThinningWouldRemove(shape()), byEither);
    grid = shape();
    ThinUntilStable(grid);
    EXPECT_EQ(CellsThinningWouldRemove(grid), 0);
}

INSTANTIATE_TEST_SUITE_P(Examples, ThinningExample, ::testing::ValuesIn(kExamples),
                         [](const auto& example) { return std::string(example.param.name); });

} // namespace
} // namespace skel::testing
