#include "graphics/PictureReader.h"
#include "graphics/PictureRows.h"

#include <QBuffer>
#include <QImageWriter>
#include <QRandomGenerator>
#include <gtest/gtest.h>
#include <vector>

namespace {

QByteArray Jpeg(const QImage& image, bool progressive) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpg");
    writer.setQuality(85);
    writer.setProgressiveScanWrite(progressive);
    EXPECT_TRUE(writer.write(image)) << writer.errorString().toStdString();
    return buffer.data();
}

// Smooth colours with noise on them: every kind of block the coder sees.
QImage Picture(int width, int height, QImage::Format format) {
    QImage image(width, height, QImage::Format_RGB32);
    QRandomGenerator random(width * 31 + height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y,
                           qRgb((x * 255 / width + random.bounded(40)) % 256,
                                (y * 255 / height) % 256, random.bounded(256)));
    return image.convertToFormat(format);
}

// The first row and column where the streamed rows and the whole picture differ.
std::string FirstDifference(QByteArray file) {
    QBuffer device(&file);
    device.open(QIODevice::ReadOnly);
    const QImage whole = PictureReader(device).ReadPage();
    device.seek(0);
    const std::unique_ptr<PicturePages> pages = OpenPicturePages(device);
    if (!pages)
        return "not streamed";
    const std::unique_ptr<PictureRows> rows = pages->Rows(0);
    if (rows->Width() != whole.width() || rows->Height() != whole.height())
        return "sizes differ";
    std::vector<QRgb> row(static_cast<std::size_t>(rows->Width()));
    for (int i = 0; i < rows->Height(); ++i) {
        const int y = rows->ReadRow(row.data());
        for (int x = 0; x < rows->Width(); ++x)
            if (row[std::size_t(x)] != whole.pixel(x, y))
                return "row " + std::to_string(y) + ", column " + std::to_string(x);
    }
    return {};
}

TEST(JpegRowsTest, RowsAreThePixelsOfTheWholePicture) {
    const struct {
        int width, height;
        QImage::Format format;
        bool progressive;
    } cases[] = {
        {1, 1, QImage::Format_RGB32, false},       {37, 23, QImage::Format_RGB32, false},
        {300, 200, QImage::Format_RGB32, true},    {65, 129, QImage::Format_Grayscale8, false},
        {64, 17, QImage::Format_Grayscale8, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) +
                     (c.progressive ? " progressive" : "") +
                     (c.format == QImage::Format_Grayscale8 ? " grey" : ""));
        EXPECT_EQ(FirstDifference(Jpeg(Picture(c.width, c.height, c.format), c.progressive)), "");
    }
}

// A camera's picture stored on its side is turned by the whole-picture reader; its rows
// cannot be read in that order.
TEST(JpegRowsTest, ATurnedPictureIsReadWhole) {
    QByteArray jpeg = Jpeg(Picture(40, 30, QImage::Format_RGB32), false);
    const QByteArray exif("\xFF\xE1\x00\x22"
                          "Exif\0\0"
                          "II*\0\x08\0\0\0"
                          "\x01\0"
                          "\x12\x01\x03\0\x01\0\0\0\x06\0\0\0"
                          "\0\0\0\0",
                          36);
    jpeg.insert(2, exif);
    QBuffer device(&jpeg);
    device.open(QIODevice::ReadOnly);
    EXPECT_EQ(OpenPicturePages(device), nullptr);
    EXPECT_EQ(device.pos(), 0);
    EXPECT_EQ(PictureReader(device).ReadPage().size(), QSize(30, 40));
}

// The EXIF block is the file's to state: offsets near 2^32 must not wrap past the checks.
TEST(JpegRowsTest, AnExifBlockPointingOutsideItselfIsPassedOver) {
    QByteArray jpeg = Jpeg(Picture(16, 8, QImage::Format_RGB32), false);
    jpeg.insert(2, QByteArray("\xFF\xE1\x00\x12"
                              "Exif\0\0"
                              "II*\0\xFE\xFF\xFF\xFF",
                              18));
    EXPECT_EQ(FirstDifference(jpeg), "");
}

} // namespace
