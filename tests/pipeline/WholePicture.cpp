#include "WholePicture.h"

#include "ImageShapes.h"
#include "ResultImage.h"
#include "ResultStyle.h"
#include "TempFiles.h"
#include "ThinUntilStable.h"
#include "core/Exception.h"
#include "graphics/PictureReader.h"
#include "graphics/PictureWriter.h"

#include <QColorSpace>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <algorithm>

namespace {

// The result as the writers of whole pictures were given it.
QImage DrawWhole(const skel::BinaryGrid& skeleton, ResultStyle style, const QImage& source) {
    if (style == ResultStyle::Overlay)
        return DrawOverlay(skeleton, source);
    const bool red = style == ResultStyle::Red;
    QImage image(skeleton.width(), skeleton.height(),
                 red ? QImage::Format_RGB32 : QImage::Format_Mono);
    if (!red)
        image.setColorTable({kBackgroundBlack, 0xFFFFFFFFu});
    for (int y = 0; y < image.height(); ++y) {
        if (red)
            DrawRedRow(skeleton, y, reinterpret_cast<QRgb*>(image.scanLine(y)));
        else
            DrawMaskRow(skeleton, y, image.scanLine(y), image.bytesPerLine());
    }
    image.setDotsPerMeterX(kResultDotsPerMetre);
    image.setDotsPerMeterY(kResultDotsPerMetre);
    return image;
}

} // namespace

QImage Greys(QImage::Format format) {
    QImage image(150, 70, QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(x * 120 / 150, (x + y) % 97, 60));
    QPainter painter(&image);
    painter.fillRect(5, 8, 120, 12, Qt::white);
    painter.fillRect(30, 4, 14, 60, QColor(0xD0, 0xD0, 0xD0));
    painter.setPen(QPen(Qt::white, 7));
    painter.drawEllipse(QRect(80, 28, 50, 34));
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(0, 50, 25, 20, QColor(255, 255, 255, 0));
    painter.end();
    return image.convertToFormat(format);
}

std::string WholePicturePath(const QString& input, const SkeletonizeOptions& options,
                             const QString& output, int page) {
    try {
        QFile file(input);
        if (!file.open(QIODevice::ReadOnly))
            return "(cannot open)";
        PictureReader reader(file);
        QImage source;
        for (int read = 0; read < page; ++read)
            source = reader.ReadPage();
        if (source.isNull())
            return "Picture has no pixels";
        skel::BinaryGrid grid = SelectShapes(source, options.shapes).grid;
        skel::ThinUntilStable(grid, 1);
        QFile result(output);
        if (!result.open(QIODevice::WriteOnly) ||
            !WritePicture(DrawWhole(grid, options.style, source),
                          *FormatForExtension(QFileInfo(output).suffix()), result))
            return "(cannot write)";
        result.close();
        return TempFiles::Read(output).toStdString();
    } catch (const Exception& e) {
        return e.Message().toStdString();
    }
}

namespace {

std::string Hex(QRgb pixel) {
    return QStringLiteral("#%1").arg(pixel, 8, 16, QLatin1Char('0')).toStdString();
}

} // namespace

testing::AssertionResult SameResult(const std::string& actual, const std::string& expected,
                                    bool pixelsOnly) {
    if (actual == expected)
        return testing::AssertionSuccess();
    const QImage mine = QImage::fromData(QByteArray::fromStdString(actual));
    const QImage theirs = QImage::fromData(QByteArray::fromStdString(expected));
    const auto byte = std::mismatch(actual.begin(), actual.end(), expected.begin(), expected.end());
    const auto firstByte = byte.first - actual.begin();
    if (mine.isNull() || theirs.isNull())
        return testing::AssertionFailure()
               << "the files differ from byte " << firstByte << " (" << actual.size() << " bytes, "
               << expected.size() << " expected" << (theirs.isNull() ? ": " + expected : "") << ")";
    if (mine.size() != theirs.size())
        return testing::AssertionFailure()
               << "the picture is " << mine.width() << " x " << mine.height() << ", expected "
               << theirs.width() << " x " << theirs.height();
    for (int y = 0; y < mine.height(); ++y)
        for (int x = 0; x < mine.width(); ++x)
            if (mine.pixel(x, y) != theirs.pixel(x, y))
                return testing::AssertionFailure()
                       << "pixel (" << x << ", " << y << ") is " << Hex(mine.pixel(x, y))
                       << ", expected " << Hex(theirs.pixel(x, y));
    if (pixelsOnly)
        return testing::AssertionSuccess();
    return testing::AssertionFailure()
           << "the pixels agree, but the files differ from byte " << firstByte;
}

void ExpectStreamedAsWhole(const QString& input, int pages, const QString& folder,
                           std::initializer_list<const char*> extensions) {
    for (const auto& selection : kComparedSelections)
        for (const ResultStyle style : {ResultStyle::Red, ResultStyle::Mask, ResultStyle::Overlay})
            for (const char* extension : extensions) {
                SCOPED_TRACE(QStringLiteral("%1, %2, style %3, %4")
                                 .arg(input, QLatin1String(selection.name))
                                 .arg(static_cast<int>(style))
                                 .arg(QLatin1String(extension))
                                 .toStdString());
                SkeletonizeOptions options;
                options.shapes = selection.shapes;
                options.style = style;
                const QString output = folder + QStringLiteral("/result.") + extension;
                const SkeletonizeResult result = SkeletonizeFile(input, output, options);
                ASSERT_EQ(result.outputs.size(), pages);
                for (int page = 1; page <= pages; ++page) {
                    const std::string whole = WholePicturePath(
                        input, options, folder + QStringLiteral("/whole.") + extension, page);
                    const QImage wholeImage = QImage::fromData(QByteArray::fromStdString(whole));
                    // PNG pixels are deflated our own way, so only what they decode to
                    // must agree.
                    const bool pixelsOnly =
                        (style == ResultStyle::Overlay && wholeImage.colorSpace().isValid()) ||
                        QLatin1String(extension) == QLatin1String("png");
                    const QByteArray streamed = TempFiles::Read(PageOutput(output, page));
                    EXPECT_TRUE(SameResult(streamed.toStdString(), whole, pixelsOnly))
                        << "page " << page;
                    // Colours and text said again in the overlay's own words.
                    const QImage streamedImage = QImage::fromData(streamed);
                    EXPECT_EQ(streamedImage.dotsPerMeterX(), wholeImage.dotsPerMeterX()) << page;
                    EXPECT_EQ(streamedImage.colorSpace(), wholeImage.colorSpace()) << page;
                    for (const QString& key : wholeImage.textKeys())
                        EXPECT_EQ(streamedImage.text(key), wholeImage.text(key))
                            << key.toStdString();
                }
            }
}
