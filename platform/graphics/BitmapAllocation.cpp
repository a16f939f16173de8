#include "graphics/BitmapAllocation.h"

#include "core/Exception.h"

#include <limits>

namespace {

// Enough for a picture of a gigapixel; beyond it the machine is more likely
// to be thrashing than showing anything.
constexpr qint64 MaxBitmapBytes = qint64(1) << 32;

} // namespace

void CheckBitmapSize(qint64 w, qint64 h) {
    if (w < 0 || h < 0)
        throw Exception(QStringLiteral("Invalid bitmap size (%1x%2)").arg(w).arg(h));
    if (w > std::numeric_limits<int>::max() / 4 || h > std::numeric_limits<int>::max() ||
        w * h > MaxBitmapBytes / 4)
        throw Exception(QStringLiteral("Bitmap too large (%1x%2)").arg(w).arg(h));
}

QImage AllocateBitmap(qint64 w, qint64 h) {
    CheckBitmapSize(w, h);
    if (w == 0 || h == 0)
        return {};
    QImage image(static_cast<int>(w), static_cast<int>(h), QImage::Format_RGB32);
    if (image.isNull())
        throw Exception(QStringLiteral("Not enough memory for a %1x%2 bitmap").arg(w).arg(h),
                        Exception::Kind::Memory);
    return image;
}

QImage AllocateWhiteBitmap(qint64 w, qint64 h) {
    QImage image = AllocateBitmap(w, h);
    image.fill(0xFFFFFFFFu);
    return image;
}
