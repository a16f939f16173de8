#include "graphics/PngWriter.h"

#include <QBuffer>
#include <QColorSpace>
#include <QImage>
#include <gtest/gtest.h>
#include <stdexcept>
#include <zlib.h>

namespace {

// Flat runs, steps and noise, so that rows repeat in places and differ in others.
QImage Pattern(int width, int height, QImage::Format format) {
    QImage image(width, height, format);
    if (format == QImage::Format_Mono)
        image.setColorTable({0xFF000000u, 0xFFFFFFFFu});
    quint32 noise = 12345;
    for (int y = 0; y < height; ++y) {
        uchar* line = image.scanLine(y);
        for (int x = 0; x < width; ++x) {
            noise = noise * 1103515245u + 12345u;
            const bool flat = (x / 37 + y / 23) % 3 == 0;
            if (format == QImage::Format_Mono)
                line[x / 8] =
                    static_cast<uchar>((line[x / 8] & ~(0x80 >> (x % 8))) |
                                       ((flat || (noise >> 20) % 2 != 0) ? 0x80 >> (x % 8) : 0));
            else
                reinterpret_cast<QRgb*>(line)[x] =
                    flat ? qRgb(200, 40, 40)
                         : qRgb((x * 7) & 0xFF, (y * 3) & 0xFF, (noise >> 16) & 0xFF);
        }
    }
    return image;
}

QByteArray WrittenPng(const QImage& image, int threads, PictureMetadata* metadata = nullptr) {
    const bool mono = image.format() == QImage::Format_Mono;
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    const bool written = WritePngRows(
        image.width(), image.height(), mono ? RowPixels::Mono : RowPixels::Rgb32, 3780, threads,
        buffer,
        [&](int y, uchar* row) {
            std::copy_n(image.constScanLine(y), mono ? (image.width() + 7) / 8 : image.width() * 4,
                        row);
            if (metadata && y + 1 == image.height())
                metadata->texts.emplace_back("After", "the pixels");
        },
        metadata);
    EXPECT_TRUE(written);
    return buffer.data();
}

// The chunks' types in order; a chunk whose checksum fails shows as "bad!".
std::vector<std::string> ChunkTypes(const QByteArray& png) {
    std::vector<std::string> types;
    const auto* bytes = reinterpret_cast<const unsigned char*>(png.constData());
    const auto number = [&](qsizetype at) {
        return quint32(bytes[at]) << 24 | quint32(bytes[at + 1]) << 16 |
               quint32(bytes[at + 2]) << 8 | bytes[at + 3];
    };
    for (qsizetype at = 8; at + 12 <= png.size();) {
        const quint32 length = number(at);
        if (at + 12 + qsizetype(length) > png.size())
            return types.push_back("cut!"), types;
        const bool good = crc32(crc32(0, nullptr, 0), bytes + at + 4, length + 4) ==
                          number(at + 8 + qsizetype(length));
        types.push_back(good ? png.mid(at + 4, 4).toStdString() : "bad!");
        at += 12 + qsizetype(length);
    }
    return types;
}

// Each row written at the first byte past `limit` fails.
class FullDevice : public QBuffer {
public:
    explicit FullDevice(qint64 limit) : limit_(limit) { open(QIODevice::WriteOnly); }

protected:
    qint64 writeData(const char* data, qint64 size) override {
        if (pos() + size > limit_)
            return -1;
        return QBuffer::writeData(data, size);
    }

private:
    qint64 limit_;
};

} // namespace

// Rows compressed in bands on several threads decode to the pixels Qt's own writer was given:
// widths about a byte's and a word's edges, single rows, and pictures of several bands, among
// them bands of one row and bands whose 32 KB before them reach into the band before that.
TEST(PngWriteTest, BandsWrittenOnAnyThreadsDecodeToThePicture) {
    const struct {
        int width;
        int height;
        QImage::Format format;
    } pictures[] = {
        {1, 1, QImage::Format_RGB32},       {7, 3, QImage::Format_RGB32},
        {64, 65, QImage::Format_RGB32},     {5000, 1, QImage::Format_RGB32},
        {1500, 1000, QImage::Format_RGB32}, // over two bands of rows
        {24000, 60, QImage::Format_RGB32},  // 32 KB is the last row of a band and the one above
        {360000, 3, QImage::Format_RGB32},  // a row a band
        {1, 1, QImage::Format_Mono},        {7, 5, QImage::Format_Mono},
        {8, 2, QImage::Format_Mono},        {9, 4, QImage::Format_Mono},
        {63, 9, QImage::Format_Mono},       {65, 1, QImage::Format_Mono},
        {17001, 1000, QImage::Format_Mono}, // a band and a part
        {1000000, 20, QImage::Format_Mono}, // 32 KB within the last row of a band
    };
    for (const auto& picture : pictures) {
        const QImage image = Pattern(picture.width, picture.height, picture.format);
        // Qt's writer given the same picture, read back by the same reader.
        QBuffer theirs;
        theirs.open(QIODevice::WriteOnly);
        ASSERT_TRUE(image.save(&theirs, "png"));
        const QImage expected = QImage::fromData(theirs.data(), "png");
        for (const int threads : {1, 2, 3}) {
            SCOPED_TRACE(testing::Message()
                         << picture.width << " x " << picture.height << ", "
                         << (picture.format == QImage::Format_Mono ? "mono" : "RGB") << ", "
                         << threads << " threads");
            const QByteArray png = WrittenPng(image, threads);
            const std::vector<std::string> types = ChunkTypes(png);
            ASSERT_FALSE(types.empty());
            EXPECT_EQ(types.front(), "IHDR");
            EXPECT_EQ(types.back(), "IEND");
            EXPECT_EQ(std::count(types.begin(), types.end(), "bad!"), 0);
            const QImage read = QImage::fromData(png, "png");
            ASSERT_EQ(read.size(), image.size());
            EXPECT_EQ(read.dotsPerMeterX(), 3780);
            EXPECT_TRUE(read == expected);
        }
    }
}

// The profile and texts are said before the pixels, and texts found while reading the last row
// after them, as the picture had them.
TEST(PngWriteTest, ColoursAndTextsAreSaidAroundThePixels) {
    const QImage image = Pattern(1500, 1000, QImage::Format_RGB32);
    PictureMetadata metadata;
    metadata.icc = QColorSpace(QColorSpace::AdobeRgb).iccProfile();
    metadata.iccName = "Adobe";
    metadata.texts = {{"Title", "plain"}, {"Comment", "d\xc3\xa9j\xc3\xa0 \xe2\x9c\x93"}};
    const QByteArray png = WrittenPng(image, 2, &metadata);
    const std::vector<std::string> types = ChunkTypes(png);
    const auto firstPixels = std::find(types.begin(), types.end(), "IDAT");
    const auto afterPixels = std::find(types.rbegin(), types.rend(), "IDAT").base();
    EXPECT_EQ(std::count(types.begin(), firstPixels, "iCCP"), 1);
    EXPECT_EQ(std::count(types.begin(), firstPixels, "tEXt"), 1);
    EXPECT_EQ(std::count(types.begin(), firstPixels, "iTXt"), 1);
    EXPECT_EQ(std::vector(afterPixels, types.end()), (std::vector<std::string>{"tEXt", "IEND"}));
    const QImage read = QImage::fromData(png, "png");
    EXPECT_EQ(read.colorSpace(), QColorSpace(QColorSpace::AdobeRgb));
    EXPECT_EQ(read.text(QStringLiteral("Title")), QStringLiteral("plain"));
    EXPECT_EQ(read.text(QStringLiteral("Comment")), QStringLiteral("d\u00e9j\u00e0 \u2713"));
    EXPECT_EQ(read.text(QStringLiteral("After")), QStringLiteral("the pixels"));
}

// A device that fills up in the chunks before the pixels, among them or after them fails the
// write, whatever the threads; so does a row that cannot be read.
TEST(PngWriteTest, AFailedWriteOrRowIsReported) {
    const QImage image = Pattern(1500, 1000, QImage::Format_RGB32);
    const qsizetype whole = WrittenPng(image, 1).size();
    for (const int threads : {1, 2}) {
        for (const qint64 limit : {qint64(10), qint64(100), qint64(whole / 2), qint64(whole - 5)}) {
            SCOPED_TRACE(testing::Message() << threads << " threads, full at " << limit);
            FullDevice device(limit);
            EXPECT_FALSE(WritePngRows(image.width(), image.height(), RowPixels::Rgb32, 3780,
                                      threads, device, [&](int y, uchar* row) {
                                          std::copy_n(image.constScanLine(y), image.width() * 4,
                                                      row);
                                      }));
        }
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        EXPECT_THROW(WritePngRows(image.width(), image.height(), RowPixels::Rgb32, 3780, threads,
                                  buffer,
                                  [&](int y, uchar*) {
                                      if (y == 900)
                                          throw std::runtime_error("Stream read error");
                                  }),
                     std::runtime_error);
    }
}
