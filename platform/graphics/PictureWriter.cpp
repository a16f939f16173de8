#include "graphics/PictureWriter.h"

#include "graphics/BmpWriter.h"
#include "graphics/TiffWriter.h"

#include <QImageWriter>

namespace {

// Qt's TIFF writer takes 1 for LZW, which every TIFF reader knows.
constexpr int TiffLzw = 1;

} // namespace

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
