#include "PictureAsBitmap.h"

#include "PngReader.h"
#include "graphics/BitmapAllocation.h"
#include "graphics/TPicture.h"

#include <QFileInfo>
#include <QPainter>
#include <mutex>

namespace {

// The metafile converters are C libraries that promise nothing about
// threads, so icons and metafiles are read one at a time. They are small;
// bitmaps never wait for them.
std::mutex otherReadersMutex;

TBitmap DrawOverWhite(const TPicture& picture) {
    QImage image = AllocateWhiteBitmap(picture.Width(), picture.Height());
    if (!image.isNull()) {
        QPainter painter(&image);
        picture.Paint(painter, image.rect());
    }
    return TBitmap(image);
}

} // namespace

TBitmap LoadAsBitmap(const QString& fileName) {
    const QString extension = QFileInfo(fileName).suffix();
    const auto hasExtension = [&](const char* kind) {
        return extension.compare(QLatin1String(kind), Qt::CaseInsensitive) == 0;
    };
    if (hasExtension("png"))
        return TBitmap(ReadPngFile(fileName));
    TPicture picture;
    if (hasExtension("bmp")) {
        picture.LoadFromFile(fileName);
        return *picture.Bitmap();
    }
    const std::lock_guard lock(otherReadersMutex);
    picture.LoadFromFile(fileName);
    return DrawOverWhite(picture);
}
