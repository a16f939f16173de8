#include "ShapeRows.h"

#include "core/Exception.h"

#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <vector>

namespace {

// Rows made up on the spot: white where (x * 7 + y * 3) % 5 is 0, light grey where it is 1,
// black elsewhere; bottom first where asked, and failing at row `failAt` where given.
class MadeRows final : public PictureRows {
public:
    MadeRows(int width, int height, bool bottomFirst, std::optional<int> failAt)
        : PictureRows(width, height, false), bottomFirst_(bottomFirst), failAt_(failAt) {
        if (bottomFirst)
            SetFromBottom();
    }

    int ReadRow(QRgb* pixels) override {
        if (failAt_ == read_)
            throw Exception(QStringLiteral("JPEG image is not valid"));
        const int y = bottomFirst_ ? Height() - 1 - read_ : read_;
        ++read_;
        for (int x = 0; x < Width(); ++x) {
            const int kind = (x * 7 + y * 3) % 5;
            pixels[x] = kind == 0 ? 0xFFFFFFFFu : kind == 1 ? 0xFFD0D0D0u : 0xFF000000u;
        }
        return y;
    }

private:
    bool bottomFirst_;
    std::optional<int> failAt_;
    int read_ = 0;
};

class MadePages final : public PicturePages {
public:
    MadePages(int width, int height, bool bottomFirst, std::optional<int> failAt = std::nullopt)
        : width_(width), height_(height), bottomFirst_(bottomFirst), failAt_(failAt) {}

    int Count() const override { return 1; }
    std::unique_ptr<PictureRows> Rows(int) override {
        return std::make_unique<MadeRows>(width_, height_, bottomFirst_, failAt_);
    }

private:
    int width_;
    int height_;
    bool bottomFirst_;
    std::optional<int> failAt_;
};

// Rows selected on a thread of their own, a band at a time, make the shapes one thread makes,
// whatever the rows' order and however the last band is cut short.
TEST(ShapeRowsTest, TwoThreadsSelectAsOne) {
    struct Case {
        const char* name;
        int width;
        int height;
        bool bottomFirst;
        ShapeSelection selection;
    };
    const Case cases[] = {
        {"top first, white", 70, 53, false, {}},
        {"bottom first, white", 70, 53, true, {}},
        {"fewer rows than a band", 9, 5, false, {}},
        {"inverted grey threshold", 130, 100, false, {200, false, true}},
        {"otsu, bottom first", 33, 48, true, {255, true, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MadePages pages(c.width, c.height, c.bottomFirst);
        qint64 told = 0;
        const Shapes one = ReadShapeRows(pages, 0, c.selection, {}, 1);
        const Shapes two =
            ReadShapeRows(pages, 0, c.selection, {}, 2, [&](qint64, qint64) { ++told; });
        EXPECT_TRUE(one.grid == two.grid);
        EXPECT_GT(one.pixels, 0);
        EXPECT_EQ(one.pixels, two.pixels);
        EXPECT_EQ(one.census.faint, two.census.faint);
        EXPECT_EQ(one.census.clear, two.census.clear);
        EXPECT_EQ(told, qint64(c.height) * (c.selection.otsu ? 2 : 1));
    }
}

// A row that cannot be read fails the reading, band under way or not, as on one thread.
TEST(ShapeRowsTest, AFaultyRowFailsOnTwoThreads) {
    for (const int failAt : {0, 15, 16, 40, 52}) {
        SCOPED_TRACE(failAt);
        MadePages pages(70, 53, false, failAt);
        EXPECT_THROW(ReadShapeRows(pages, 0, {}, {}, 2), Exception);
    }
}

} // namespace
