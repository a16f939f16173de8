#include "graphics/PictureCompleteness.h"

#include "graphics/PictureFormat.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QtEndian>
#include <gtest/gtest.h>

namespace {

QByteArray Jpeg(const QImage& image, int quality, bool progressive) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpg");
    writer.setQuality(quality);
    writer.setProgressiveScanWrite(progressive);
    EXPECT_TRUE(writer.write(image)) << writer.errorString().toStdString();
    return buffer.data();
}

// The same file with its frame header claiming `width` x `height`.
QByteArray Claiming(QByteArray jpeg, quint16 width, quint16 height) {
    const qsizetype frame = std::max(jpeg.indexOf("\xFF\xC0"), jpeg.indexOf("\xFF\xC2"));
    EXPECT_GT(frame, 0);
    qToBigEndian(height, jpeg.data() + frame + 5);
    qToBigEndian(width, jpeg.data() + frame + 7);
    return jpeg;
}

QString TruncationOf(QByteArray bytes) {
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    return Truncation(*FormatForExtension(u"jpg"), buffer);
}

// A plain white picture is the most a JPEG can compress: the smallest honest
// files must pass, the ones whose header claims more than their data holds
// must not.
TEST(PictureCompletenessTest, JpegDataMustHoldTheSizeItsHeaderStates) {
    QImage white(2048, 2048, QImage::Format_RGB32);
    white.fill(Qt::white);
    QImage grey = white.convertToFormat(QImage::Format_Grayscale8);
    const struct {
        const char* name;
        QByteArray jpeg;
    } honest[] = {
        {"sequential colour", Jpeg(white, 0, false)},
        {"progressive colour", Jpeg(white, 0, true)},
        {"sequential grey", Jpeg(grey, 0, false)},
        {"progressive grey", Jpeg(grey, 0, true)},
    };
    for (const auto& file : honest) {
        SCOPED_TRACE(file.name);
        EXPECT_EQ(TruncationOf(file.jpeg), QString());
        EXPECT_EQ(TruncationOf(Claiming(file.jpeg, 30000, 30000))
                      .left(QStringLiteral("JPEG image is truncated: its 30000x30000 pixels need "
                                           "at least 17")
                                .size()),
                  "JPEG image is truncated: its 30000x30000 pixels need at least 17");
    }
}

} // namespace
