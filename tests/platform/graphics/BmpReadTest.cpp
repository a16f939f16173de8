#include "BmpBuilder.h"
#include "TempFiles.h"
#include "graphics/TPicture.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

constexpr QRgb Black = 0x000000;
constexpr QRgb White = 0xFFFFFF;
constexpr QRgb Red = 0xFF0000;
constexpr QRgb Green = 0x00FF00;
constexpr QRgb Blue = 0x0000FF;
// Colour 0 of the indexed fixtures: neither black nor white, so pixels that
// run-length skips show up.
constexpr QRgb Background = 0x102030;

struct BmpCase {
    const char* name;
    QByteArray file;
    int width;
    int height;
    std::vector<QRgb> pixels; // 0xRRGGBB, top row first
};

QByteArray Palette(std::initializer_list<QRgb> colors, int entrySize = 4) {
    ByteWriter palette;
    for (QRgb color : colors) {
        palette.U8({int(qBlue(color)), int(qGreen(color)), int(qRed(color))});
        if (entrySize == 4)
            palette.U8({0});
    }
    return palette.Bytes();
}

QByteArray Masks(long long red, long long green, long long blue) {
    return ByteWriter().U32({red, green, blue}).Bytes();
}

QByteArray Rgb32MaskedHeader(int headerSize) {
    QByteArray header = InfoHeader(2, 1, 32, 3, 0, headerSize);
    header.replace(40, 12, Masks(0xFF000000, 0x00FF0000, 0x0000FF00));
    return header;
}

std::vector<BmpCase> Cases() {
    const QByteArray indexed = Palette({Background, White, Red});
    return {
        {"OneBitBottomUpWithPadding",
         BuildBmp({InfoHeader(3, 2, 1), Palette({Black, White}),
                   ByteWriter().U8({0xA0, 0, 0, 0, 0x40, 0, 0, 0}).Bytes()}),
         3,
         2,
         {Black, White, Black, White, Black, White}},
        {"FourBitShortPalette",
         BuildBmp({InfoHeader(3, 1, 4, 0, 3), Palette({Red, Green, Blue}),
                   ByteWriter().U8({0x01, 0x20, 0, 0}).Bytes()}),
         3,
         1,
         {Red, Green, Blue}},
        {"EightBitIndexPastPaletteIsBlack",
         BuildBmp({InfoHeader(3, 1, 8, 0, 3), indexed, ByteWriter().U8({1, 2, 7, 0}).Bytes()}),
         3,
         1,
         {White, Red, Black}},
        {"SixteenBit555ScalesFullChannelsTo255",
         BuildBmp(
             {InfoHeader(3, 1, 16), {}, ByteWriter().U16({0x7FFF, 0x7C00, 0x0010, 0}).Bytes()}),
         3,
         1,
         {White, Red, 0x000084}},
        {"SixteenBit565Bitfields",
         BuildBmp({InfoHeader(3, 1, 16, 3), Masks(0xF800, 0x07E0, 0x001F),
                   ByteWriter().U16({0xFFFF, 0x07E0, 0x0020, 0}).Bytes()}),
         3,
         1,
         {White, Green, 0x000400}},
        {"TwentyFourBit",
         BuildBmp(
             {InfoHeader(2, 1, 24), {}, ByteWriter().U8({1, 2, 3, 255, 255, 255, 0, 0}).Bytes()}),
         2,
         1,
         {0x030201, White}},
        {"ThirtyTwoBitIgnoresTheFourthByte",
         BuildBmp({InfoHeader(2, 1, 32),
                   {},
                   ByteWriter().U8({255, 255, 255, 0, 1, 2, 3, 0x80}).Bytes()}),
         2,
         1,
         {White, 0x030201}},
        {"ThirtyTwoBitBitfields",
         BuildBmp({InfoHeader(2, 1, 32, 3), Masks(0xFF000000, 0x00FF0000, 0x0000FF00),
                   ByteWriter().U32({0x11223300, 0xFFFFFF00}).Bytes()}),
         2,
         1,
         {0x112233, White}},
        {"TopDown",
         BuildBmp(
             {InfoHeader(1, -2, 24), {}, ByteWriter().U8({0, 0, 255, 0, 255, 0, 0, 0}).Bytes()}),
         1,
         2,
         {Red, Blue}},
        {"CoreHeaderThreeByteColours",
         BuildBmp({CoreHeader(2, 1, 1), Palette({Red, White}, 3),
                   ByteWriter().U8({0x40, 0, 0, 0}).Bytes()}),
         2,
         1,
         {Red, White}},
        {"Version4HeaderWithMasks",
         BuildBmp({Rgb32MaskedHeader(108), {}, ByteWriter().U32({0x11223300, 0xFFFFFF00}).Bytes()}),
         2,
         1,
         {0x112233, White}},
        {"Version5Header",
         BuildBmp({InfoHeader(2, 1, 24, 0, 0, 124),
                   {},
                   ByteWriter().U8({1, 2, 3, 255, 255, 255, 0, 0}).Bytes()}),
         2,
         1,
         {0x030201, White}},
        {"Rle8RunsLiteralsAndSkippedEnd",
         BuildBmp({InfoHeader(4, 2, 8, 1, 3), indexed,
                   ByteWriter().U8({4, 1, 0, 0, 0, 3, 2, 1, 2, 0, 0, 1}).Bytes()}),
         4,
         2,
         {Red, White, Red, Background, White, White, White, White}},
        {"Rle8Delta",
         BuildBmp({InfoHeader(4, 2, 8, 1, 3), indexed,
                   ByteWriter().U8({0, 2, 2, 1, 1, 2, 0, 1}).Bytes()}),
         4,
         2,
         {Background, Background, Red, Background, Background, Background, Background, Background}},
        {"Rle4RunsAndOddLiteral",
         BuildBmp({InfoHeader(5, 2, 4, 2, 3), indexed,
                   ByteWriter().U8({5, 0x12, 0, 0, 0, 3, 0x21, 0x20, 0, 1}).Bytes()}),
         5,
         2,
         {Red, White, Red, Background, Background, White, Red, White, Red, White}},
    };
}

class BmpReadTest : public testing::TestWithParam<BmpCase> {};

TEST_P(BmpReadTest, ReadsExactPixels) {
    const BmpCase& bmp = GetParam();
    TempFiles files;
    TPicture picture;
    picture.LoadFromFile(files.Write("case.bmp", bmp.file));

    ASSERT_TRUE(picture.HoldsBitmap());
    ASSERT_EQ(picture.Width(), bmp.width);
    ASSERT_EQ(picture.Height(), bmp.height);
    TCanvas& canvas = *picture.Bitmap()->Canvas();
    for (int y = 0; y < bmp.height; ++y)
        for (int x = 0; x < bmp.width; ++x)
            EXPECT_EQ(canvas.Pixel(x, y),
                      ColorFromRgb(bmp.pixels[static_cast<std::size_t>(y * bmp.width + x)]))
                << "at (" << x << ", " << y << ")";
}

INSTANTIATE_TEST_SUITE_P(Variants, BmpReadTest, testing::ValuesIn(Cases()),
                         [](const auto& param) { return std::string(param.param.name); });

} // namespace
