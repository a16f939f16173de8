#include "PngReader.h"

#include "core/Exception.h"
#include "graphics/BitmapAllocation.h"

#include <QFile>
#include <QImageReader>

namespace {

// Qt refuses images above 256 MB by default; BMP pictures may reach 4 GB.
constexpr int AllocationLimitMegabytes = 4096;

} // namespace

QImage ReadPngFile(const QString& fileName) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("Cannot open file %1").arg(fileName));
    QImageReader reader(&file, "png");
    reader.setAllocationLimit(AllocationLimitMegabytes);
    const QSize size = reader.size();
    if (size.isValid())
        CheckBitmapSize(size.width(), size.height());
    QImage image = reader.read();
    if (image.isNull())
        throw Exception(QStringLiteral("PNG image is not valid"));
    return image.convertToFormat(QImage::Format_RGB32);
}
