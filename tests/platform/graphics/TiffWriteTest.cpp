#include "graphics/TiffWriter.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

// Enough rows for several strips of either kind, in colours that differ from
// pixel to pixel.
QImage Pattern() {
    QImage image(1500, 1200, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(x * y % 251, (x ^ y) & 0xFF, x % 3 == y % 5 ? 255 : 0));
    image.setDotsPerMeterX(3780);
    image.setDotsPerMeterY(3780);
    return image;
}

QByteArray Rows(const QImage& image, RowPixels pixels) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(WriteTiffRows(image.width(), image.height(), pixels, image.dotsPerMeterX(), buffer,
                              [&](int y, uchar* row) {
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
        if (pos() + size > room_)
            return -1;
        return size;
    }

private:
    qint64 room_;
};

} // namespace

TEST(TiffWriteTest, RgbRowsGiveTheBytesOfQtsWriter) {
    const QImage image = Pattern();
    QBuffer qt;
    qt.open(QIODevice::WriteOnly);
    QImageWriter writer(&qt, "tiff");
    writer.setCompression(1); // LZW
    ASSERT_TRUE(writer.write(image));
    EXPECT_TRUE(Rows(image, RowPixels::Rgb32) == qt.data());
}

TEST(TiffWriteTest, MonoRowsReadBackAsTheSameOneBitPicture) {
    const QImage pattern = Pattern();
    QImage mask(pattern.size(), QImage::Format_Mono);
    mask.setColorTable({0xFF000000u, 0xFFFFFFFFu});
    mask.setDotsPerMeterX(3780);
    for (int y = 0; y < mask.height(); ++y)
        for (int x = 0; x < mask.width(); ++x)
            mask.setPixel(x, y, qBlue(pattern.pixel(x, y)) == 255 ? 1 : 0);
    const QImage back = QImage::fromData(Rows(mask, RowPixels::Mono));
    EXPECT_EQ(back.depth(), 1);
    EXPECT_EQ(back.dotsPerMeterX(), 3780);
    EXPECT_EQ(back.convertToFormat(QImage::Format_RGB32),
              mask.convertToFormat(QImage::Format_RGB32));
}

// Classic TIFFs where any content surely fits, as Qt's writer gives them;
// BigTIFFs where LZW's worst could pass 4 GiB.
TEST(TiffWriteTest, OnlyResultsThatCouldPassFourGibAreBigTiffs) {
    EXPECT_FALSE(NeedsBigTiff(30000, 30000, RowPixels::Rgb32));
    EXPECT_TRUE(NeedsBigTiff(31000, 31000, RowPixels::Rgb32));
    EXPECT_FALSE(NeedsBigTiff(150000, 150000, RowPixels::Mono));
    EXPECT_TRUE(NeedsBigTiff(160000, 160000, RowPixels::Mono));
    EXPECT_TRUE(NeedsBigTiff(2, 2000000000, RowPixels::Mono)) << "a strip for each row";
}

TEST(TiffWriteTest, ADeviceThatRefusesDataFailsTheWrite) {
    const QImage image = Pattern();
    for (const qint64 room : {0, 4, 10000, 1000000}) {
        FillingDevice device(room);
        EXPECT_FALSE(WriteTiffRows(image.width(), image.height(), RowPixels::Rgb32, 3780, device,
                                   [&](int y, uchar* row) {
                                       std::copy_n(image.constScanLine(y), image.width() * 4, row);
                                   }))
            << room;
    }
}
