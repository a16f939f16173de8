#include "core/Exception.h"
#include "graphics/TBitmap.h"

#include <climits>
#include <gtest/gtest.h>

namespace {

bool AllWhite(TBitmap& bitmap) {
    for (int y = 0; y < bitmap.Height(); ++y)
        for (int x = 0; x < bitmap.Width(); ++x)
            if (bitmap.Canvas()->Pixel(x, y) != clWhite)
                return false;
    return true;
}

TEST(BitmapTest, WidthThenHeightGivesWhiteBitmap) {
    TBitmap bitmap;
    bitmap.SetWidth(226);
    EXPECT_EQ(bitmap.Width(), 226);
    EXPECT_EQ(bitmap.Height(), 0);
    bitmap.SetHeight(218);

    EXPECT_EQ(bitmap.Height(), 218);
    EXPECT_TRUE(AllWhite(bitmap));
}

// A sized bitmap nobody has written to holds no pixels of its own yet; every
// way of reading it must still see white.
TEST(BitmapTest, UnwrittenBlankReadsAsWhiteEverywhere) {
    TBitmap blank;
    blank.SetSize(3, 2);
    const TBitmap& readOnly = blank;
    EXPECT_EQ(readOnly.ScanLine(1)[2], 0xFFFFFFFFu);

    TBitmap target;
    target.SetSize(4, 4);
    target.Canvas()->SetPixel(0, 0, clRed);
    target.Canvas()->SetPixel(3, 3, clRed);
    target.Canvas()->Draw(0, 0, blank);
    EXPECT_EQ(target.Canvas()->Pixel(0, 0), clWhite);
    EXPECT_EQ(target.Canvas()->Pixel(3, 3), clRed);

    TBitmap copy = blank;
    copy.Canvas()->SetPixel(1, 1, clBlack);
    EXPECT_EQ(blank.Canvas()->Pixel(1, 1), clWhite);
    EXPECT_EQ(copy.Canvas()->Pixel(0, 0), clWhite);

    QImage white(3, 2, QImage::Format_RGB32);
    white.fill(0xFFFFFFFFu);
    EXPECT_EQ(blank.Image(), white);
}

TEST(BitmapTest, ResizingKeepsOverlapAndWhitensNewArea) {
    TBitmap bitmap;
    bitmap.SetSize(2, 2);
    bitmap.Canvas()->SetPixel(1, 1, clRed);
    bitmap.Canvas()->SetPixel(0, 1, clBlack);
    bitmap.SetSize(1, 3);
    bitmap.SetSize(3, 3);

    EXPECT_EQ(bitmap.Canvas()->Pixel(0, 1), clBlack);
    EXPECT_EQ(bitmap.Canvas()->Pixel(1, 1), clWhite);
    EXPECT_EQ(bitmap.Canvas()->Pixel(2, 2), clWhite);
}

TEST(BitmapTest, PixelsAreBgrColoursOverRgbScanLines) {
    TBitmap bitmap;
    bitmap.SetSize(2, 1);
    bitmap.Canvas()->SetPixel(1, 0, 0x00332211);
    EXPECT_EQ(bitmap.ScanLine(0)[1], 0xFF112233u);

    bitmap.ScanLine(0)[0] = 0xFF0000FF;
    EXPECT_EQ(bitmap.Canvas()->Pixel(0, 0), 0x00FF0000u);
}

TEST(BitmapTest, SetPixelOutsideIsIgnored) {
    TBitmap bitmap;
    bitmap.SetSize(2, 2);
    for (auto [x, y] : {std::pair{-1, 0}, {0, -1}, {2, 0}, {0, 2}})
        bitmap.Canvas()->SetPixel(x, y, clRed);
    EXPECT_TRUE(AllWhite(bitmap));
}

TEST(BitmapTest, DrawCopiesClippedToTarget) {
    TBitmap source;
    source.SetSize(3, 3);
    for (int i = 0; i < 3; ++i)
        source.Canvas()->SetPixel(i, i, clBlack);
    TBitmap target;
    target.SetSize(4, 2);
    target.Canvas()->SetPixel(0, 0, clRed);
    target.Canvas()->Draw(2, -1, source);

    // Target (x, y) shows source (x - 2, y + 1); only source (1, 1) is black there.
    EXPECT_EQ(target.Canvas()->Pixel(0, 0), clRed);
    EXPECT_EQ(target.Canvas()->Pixel(3, 0), clBlack);
    EXPECT_EQ(target.Canvas()->Pixel(2, 0), clWhite);
    EXPECT_EQ(target.Canvas()->Pixel(2, 1), clWhite);
    EXPECT_EQ(target.Canvas()->Pixel(3, 1), clWhite);
}

TEST(BitmapTest, DrawOntoItselfReadsTheOriginal) {
    TBitmap bitmap;
    bitmap.SetSize(3, 1);
    bitmap.Canvas()->SetPixel(0, 0, clRed);
    bitmap.Canvas()->SetPixel(1, 0, clBlack);
    bitmap.Canvas()->Draw(1, 0, bitmap);

    EXPECT_EQ(bitmap.Canvas()->Pixel(1, 0), clRed);
    EXPECT_EQ(bitmap.Canvas()->Pixel(2, 0), clBlack);
}

TEST(BitmapTest, ChangesAreReported) {
    TBitmap bitmap;
    int changes = 0;
    bitmap.SetOnChange([&] { ++changes; });
    bitmap.SetSize(2, 2);
    bitmap.Canvas()->SetPixel(0, 0, clRed);
    bitmap.Canvas()->Draw(0, 0, TBitmap(bitmap));
    bitmap.Changed();

    EXPECT_EQ(changes, 4);
}

TEST(BitmapTest, ImpossibleSizesThrowAndKeepTheBitmap) {
    TBitmap bitmap;
    bitmap.SetSize(2, 2);
    for (auto [w, h] : {std::pair{INT_MAX, INT_MAX}, {-1, 5}, {100000, 100000}})
        EXPECT_THROW(bitmap.SetSize(w, h), Exception) << w << "x" << h;
    EXPECT_EQ(bitmap.Width(), 2);
    EXPECT_EQ(bitmap.Height(), 2);
}

} // namespace
