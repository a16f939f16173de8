#include "BmpBuilder.h"
#include "MetafileBuilder.h"
#include "TempFiles.h"
#include "core/Exception.h"
#include "graphics/Metafile.h"
#include "graphics/TPicture.h"

#include <QtEndian>
#include <gtest/gtest.h>

namespace {

// Files whose headers promise more than any machine holds, or than the file
// holds: each must fail with a clear message and leave the picture alone.
struct HostileCase {
    const char* name;
    const char* fileName;
    QByteArray content;
    const char* message;
};

// A Windows metafile whose header announces a largest record of `words`.
QByteArray WithLargestRecord(QByteArray wmf, qsizetype headerAt, quint32 words) {
    qToLittleEndian(words, wmf.data() + headerAt + 12);
    return wmf;
}

QByteArray EnhancedWithFrame(qint32 right, qint32 bottom) {
    QByteArray emf = EnhancedMetafile();
    qToLittleEndian(right, emf.data() + 32);
    qToLittleEndian(bottom, emf.data() + 36);
    return emf;
}

// An icon whose only image is a bitmap declaring `width` x `height`.
QByteArray IconOfDeclaredSize(int width, int height) {
    const QByteArray header = InfoHeader(width, height * 2, 32);
    return ByteWriter()
        .U16({0, 1, 1})
        .U8({0, 0, 0, 0})
        .U16({1, 32})
        .U32({header.size() + 64, 22})
        .Raw(header)
        .Raw(QByteArray(64, '\0'))
        .Bytes();
}

std::vector<HostileCase> Cases() {
    const QByteArray pixels(16, '\0');
    return {
        {"HundredThousandSquared", "huge.bmp",
         BuildBmp({InfoHeader(100000, 100000, 24), {}, pixels}),
         "Bitmap too large (100000x100000)"},
        {"PixelCountOverflowsThirtyTwoBits", "huge.bmp",
         BuildBmp({InfoHeader(65536, 65536, 32), {}, pixels}), "Bitmap too large (65536x65536)"},
        {"CoreHeaderAtItsLargest", "huge.bmp", BuildBmp({CoreHeader(65535, 65535, 24), {}, pixels}),
         "Bitmap too large (65535x65535)"},
        {"TopDownHeightOfMinusTwoToThe31", "huge.bmp",
         BuildBmp({InfoHeader(1, -2147483647 - 1, 24), {}, pixels}),
         "Bitmap too large (1x2147483648)"},
        {"NegativeWidth", "negative.bmp", BuildBmp({InfoHeader(-4, 4, 24), {}, pixels}),
         "Bitmap image is not valid"},
        {"BitCountOf65535", "bits.bmp", BuildBmp({InfoHeader(1, 1, 65535), {}, pixels}),
         "Bitmap image is not valid"},
        {"BitCountOfZero", "bits.bmp", BuildBmp({InfoHeader(1, 1, 0), {}, pixels}),
         "Bitmap image is not valid"},
        {"IconImageOfGigapixels", "huge.ico", IconOfDeclaredSize(100000, 100000),
         "Icon image is not valid"},
        {"EnhancedFrameBeyondAnyScreen", "huge.emf", EnhancedWithFrame(0x7FFFFFFF, 0x7FFFFFFF),
         "Metafile is not valid"},
        // Found by fuzzing: the player allocated the announced largest record.
        {"MetafileRecordLargerThanTheFile", "record.wmf",
         WithLargestRecord(WindowsMetafile(false), 0, 0x6C6F4207), "Metafile is not valid"},
        {"PlaceableMetafileRecordLargerThanTheFile", "record.wmf",
         WithLargestRecord(WindowsMetafile(true), 22, 0xFFFFFFFF), "Metafile is not valid"},
    };
}

class HostileFileTest : public testing::TestWithParam<HostileCase> {};

TEST_P(HostileFileTest, FailsClearlyAndKeepsWhatItHeld) {
    const HostileCase& hostile = GetParam();
    TempFiles files;
    TPicture picture;
    picture.Bitmap()->SetSize(3, 2);
    picture.Bitmap()->Canvas()->SetPixel(1, 1, clRed);

    try {
        picture.LoadFromFile(files.Write(hostile.fileName, hostile.content));
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message().toStdString(), hostile.message);
    }
    ASSERT_TRUE(picture.HoldsBitmap());
    EXPECT_EQ(picture.Width(), 3);
    EXPECT_EQ(picture.Height(), 2);
    EXPECT_EQ(picture.Bitmap()->Canvas()->Pixel(1, 1), clRed);
}

INSTANTIATE_TEST_SUITE_P(Headers, HostileFileTest, testing::ValuesIn(Cases()),
                         [](const auto& param) { return std::string(param.param.name); });

// Found by fuzzing: a colour mask without bits sent the channel scaling into
// an endless loop. Such a channel reads as 0.
TEST(HostileFileTest, EmptyColourMaskGivesNoColour) {
    const QByteArray masks = ByteWriter().U32({0, 0x07E0, 0x001F}).Bytes();
    const QByteArray pixels = ByteWriter().U16({0xFFFF, 0}).Bytes();
    TempFiles files;
    TPicture picture;
    picture.LoadFromFile(
        files.Write("mask.bmp", BuildBmp({InfoHeader(1, 1, 16, 3), masks, pixels})));

    ASSERT_EQ(picture.Width(), 1);
    EXPECT_EQ(picture.Bitmap()->Canvas()->Pixel(0, 0), ColorFromRgb(0x00FFFF));
}

// Found by fuzzing: the converter read a description that has no end inside
// the file. The description draws nothing, so the picture still loads.
TEST(HostileFileTest, EnhancedDescriptionWithoutEndIsIgnored) {
    if (!MetafilesSupported())
        GTEST_SKIP() << "built without metafiles";
    const QByteArray emf = QByteArray::fromBase64("AQAAAFgAAAAAAAAAAAAAAGMAAAAxAAAAAAAAAAAAAADoA3IA"
                                                  "9AEAACBFTUYAAAEAHAEAAAoAAAAAAAAAAAAAAFsAAABA"
                                                  "AADgAOgDAAADAOgAAGQAAAABAAAAWI8AAAAAfg==");
    TempFiles files;
    TPicture picture;
    picture.LoadFromFile(files.Write("description.emf", emf));

    EXPECT_EQ(picture.Width(), 100);
    EXPECT_EQ(picture.Height(), 50);
}

} // namespace
