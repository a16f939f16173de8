#include "graphics/PictureWriter.h"

#include "graphics/BmpWriter.h"
#include "graphics/TiffWriter.h"

#include <QImageWriter>
#include <cstring>

bool WriteBmp(const QImage& image, QIODevice& device) {
    const QImage pixels = image.convertToFormat(QImage::Format_RGB32);
    const auto bytesPerRow = static_cast<std::size_t>(pixels.width()) * sizeof(QRgb);
    return WriteBmpRows(pixels.width(), pixels.height(), device, [&](int y, QRgb* row) {
        std::memcpy(row, pixels.constScanLine(y), bytesPerRow);
    });
}

bool WritePicture(const QImage& image, const PictureFormat& format, QIODevice& device) {
    if (format.id == PictureFormat::Id::Bmp && image.format() == QImage::Format_RGB32)
        return WriteBmp(image, device);
    // Qt's TIFF writer compresses with LZW or not at all.
    if (format.id == PictureFormat::Id::Tiff)
        return image.depth() == 1 ? WriteMaskTiff(image, device) : WriteRgbTiff(image, device);
    QImageWriter writer(&device, format.qtFormat ? format.qtFormat : "bmp");
    return writer.write(image);
}
