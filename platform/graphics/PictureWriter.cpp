#include "graphics/PictureWriter.h"

#include "graphics/BmpWriter.h"
#include "graphics/TiffWriter.h"

#include <QImageWriter>
#include <cstring>

namespace {

// Qt's TIFF writer takes 1 for LZW, which every TIFF reader knows.
constexpr int TiffLzw = 1;

} // namespace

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
    if (format.id == PictureFormat::Id::Tiff && image.depth() == 1)
        return WriteMaskTiff(image, device);
    QImageWriter writer(&device, format.qtFormat ? format.qtFormat : "bmp");
    if (format.id == PictureFormat::Id::Tiff)
        writer.setCompression(TiffLzw);
    return writer.write(image);
}
