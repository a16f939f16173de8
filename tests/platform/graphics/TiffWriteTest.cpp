/*
 * Checks the TIFF writer by writing a generated picture into memory and reading it back with Qt's
 * decoder or with libtiff. Pattern makes the pixels, and Rows hands them over one scan line at a
 * time through the callback that the writer calls for each row. Other tests cover the choice
 * between classic TIFF and BigTIFF, a device that stops taking data, and the colour profile.
 */
#include "graphics/TiffDevice.h"
#include "graphics/TiffWriter.h"

#include <QBuffer>
#include <QColorSpace>
#include <QImage>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

// Enough rows for several strips of either kind, in colours that differ from
// pixel to pixel.
QImage Pattern() {
    QImage image(1500, 1200, QImage::Format_RGB32);
    // At x = 3, y = 5 the colour is red 15, green 3 ^ 5 = 6 and blue 255, as both remainders are
    // 0. Blue is either 0 or 255, which the one-bit test relies on to make its mask.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(x * y % 251, (x ^ y) & 0xFF, x % 3 == y % 5 ? 255 : 0));
    // 96 dots an inch, rounded to whole dots a metre: 96 / 0.0254 is about 3779.5.
    image.setDotsPerMeterX(3780);
    image.setDotsPerMeterY(3780);
    return image;
}

QByteArray Rows(const QImage& image, RowPixels pixels) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    // EXPECT and not ASSERT, because ASSERT can only be used in functions that return void.
    EXPECT_TRUE(WriteTiffRows(image.width(), image.height(), pixels, image.dotsPerMeterX(), buffer,
                              [&](int y, uchar* row) {
                                  // Copies just the bytes that the pixels fill: for 1500 pixels,
                                  // 188 in mono and 6000 in Rgb32.
                                  std::copy_n(image.constScanLine(y),
                                              pixels == RowPixels::Mono ? (image.width() + 7) / 8
                                                                        : image.width() * 4,
                                              row);
                              }));
    return buffer.data();
}

// Takes `room` bytes, then refuses: a disk that fills up.
class FillingDevice final : public QIODevice {
public:
    explicit FillingDevice(qint64 room) : room_(room) { open(QIODevice::ReadWrite); }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char*, qint64 size) override {
        // A write that would end past the room is refused whole. With room for 4, a 4-byte write
        // at 0 goes through and the next byte does not. The count goes by position, so writing
        // again over earlier bytes uses no more room.
        if (pos() + size > room_)
            return -1;
        return size;
    }

private:
    qint64 room_;
};

} // namespace

TEST(TiffWriteTest, RgbRowsReadBackAsTheSamePicture) {
    const QImage image = Pattern();
    const QImage back = QImage::fromData(Rows(image, RowPixels::Rgb32));
    EXPECT_EQ(back.format(), QImage::Format_RGB32);
    // Checked on its own, as comparing two QImages does not cover their resolution.
    EXPECT_EQ(back.dotsPerMeterX(), 3780);
    EXPECT_EQ(back, image);
}

// LZW needs a codec that zlib-only readers lack; each strip is a zlib stream.
TEST(TiffWriteTest, RowsAreDeflateCompressed) {
    const QImage image = Pattern();
    for (const RowPixels pixels : {RowPixels::Rgb32, RowPixels::Mono}) {
        const bool rgb = pixels == RowPixels::Rgb32;
        QBuffer buffer;
        buffer.setData(Rows(rgb ? image : image.convertToFormat(QImage::Format_Mono), pixels));
        buffer.open(QIODevice::ReadOnly);
        TIFF* tiff = OpenTiff(buffer, "r");
        ASSERT_NE(tiff, nullptr);
        uint16_t compression = 0;
        TIFFGetField(tiff, TIFFTAG_COMPRESSION, &compression);
        EXPECT_EQ(compression, COMPRESSION_ADOBE_DEFLATE) << (rgb ? "rgb" : "mono");
        EXPECT_GT(TIFFNumberOfStrips(tiff), 1u) << (rgb ? "rgb" : "mono");
        // The array belongs to libtiff and lasts only while the TIFF is open, so it is used before
        // TIFFClose and not freed.
        const uint64_t* offsets = nullptr;
        TIFFGetField(tiff, TIFFTAG_STRIPOFFSETS, &offsets);
        const QByteArray strip = buffer.data().mid(static_cast<qsizetype>(offsets[0]), 2);
        // The first two bytes of a zlib stream, read as one big-endian number, are a multiple of
        // 31: 0x789C is 30876 = 31 * 996. This looks at the data itself, where the tag only names
        // the codec.
        EXPECT_EQ((uchar(strip[0]) << 8 | uchar(strip[1])) % 31, 0) << "a zlib header";
        TIFFClose(tiff);
    }
}

TEST(TiffWriteTest, MonoRowsReadBackAsTheSameOneBitPicture) {
    const QImage pattern = Pattern();
    QImage mask(pattern.size(), QImage::Format_Mono);
    // In an indexed image setPixel takes an index into this table and not a colour, so below 0
    // means black and 1 white.
    mask.setColorTable({0xFF000000u, 0xFFFFFFFFu});
    mask.setDotsPerMeterX(3780);
    for (int y = 0; y < mask.height(); ++y)
        for (int x = 0; x < mask.width(); ++x)
            mask.setPixel(x, y, qBlue(pattern.pixel(x, y)) == 255 ? 1 : 0);
    const QImage back = QImage::fromData(Rows(mask, RowPixels::Mono));
    EXPECT_EQ(back.depth(), 1);
    EXPECT_EQ(back.dotsPerMeterX(), 3780);
    // Compared as colours, since a reader may give the same picture with its bits or its colour
    // table the other way round.
    EXPECT_EQ(back.convertToFormat(QImage::Format_RGB32),
              mask.convertToFormat(QImage::Format_RGB32));
}

// Classic TIFFs where any content surely fits, as Qt's writer gives them;
// BigTIFFs where Deflate's worst could pass 4 GiB, even where the raw pixels
// alone would not.
TEST(TiffWriteTest, OnlyResultsThatCouldPassFourGibAreBigTiffs) {
    // At three bytes a pixel this is 4,107,000,000 bytes, well under the limit of 4,294,967,296.
    // The next size has 4,286,520,000, so close that Deflate's overhead could pass it.
    EXPECT_FALSE(NeedsBigTiff(37000, 37000, RowPixels::Rgb32));
    EXPECT_TRUE(NeedsBigTiff(37800, 37800, RowPixels::Rgb32));
    // At eight pixels a byte this is 4,050,000,000 bytes, and the next size 4,278,125,000.
    EXPECT_FALSE(NeedsBigTiff(180000, 180000, RowPixels::Mono));
    EXPECT_TRUE(NeedsBigTiff(185000, 185000, RowPixels::Mono));
    // Just one byte a row and 2,000,000,000 in all, less than half the limit: what counts here is
    // the cost of each strip.
    EXPECT_TRUE(NeedsBigTiff(2, 2000000000, RowPixels::Mono)) << "a strip for each row";
}

TEST(TiffWriteTest, ADeviceThatRefusesDataFailsTheWrite) {
    const QImage image = Pattern();
    // With no room the first byte is refused; the larger rooms let the write get under way, so a
    // refusal must also be noticed later on.
    for (const qint64 room : {0, 4, 10000, 1000000}) {
        FillingDevice device(room);
        EXPECT_FALSE(WriteTiffRows(image.width(), image.height(), RowPixels::Rgb32, 3780, device,
                                   [&](int y, uchar* row) {
                                       std::copy_n(image.constScanLine(y), image.width() * 4, row);
                                   }))
            << room;
    }
}

// An RGB picture's colour profile is said again, whether it is written whole or a row at a
// time; without one the file says none.
TEST(TiffWriteTest, RgbPicturesKeepTheirColourProfile) {
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(qRgb(10, 200, 30));
    const QByteArray icc = QColorSpace(QColorSpace::AdobeRgb).iccProfile();
    QBuffer rows;
    rows.open(QIODevice::WriteOnly);
    // The callback delivers nothing but pixels, so the profile is an argument of its own. The
    // image has no colour space set at this point, and what is read back can only come from that
    // argument.
    ASSERT_TRUE(WriteTiffRows(
        image.width(), image.height(), RowPixels::Rgb32, 3780, rows,
        [&](int y, uchar* row) { std::copy_n(image.constScanLine(y), image.width() * 4, row); },
        icc));
    EXPECT_EQ(QImage::fromData(rows.data()).colorSpace(), QColorSpace(QColorSpace::AdobeRgb));
    // The second round sets an invalid colour space, which clears the one from the first, and the
    // picture read back must have none either.
    for (const QColorSpace& space : {QColorSpace(QColorSpace::AdobeRgb), QColorSpace()}) {
        image.setColorSpace(space);
        QBuffer whole;
        whole.open(QIODevice::WriteOnly);
        ASSERT_TRUE(WriteRgbTiff(image, whole));
        EXPECT_EQ(QImage::fromData(whole.data()).colorSpace(), space);
    }
}
