#include "graphics/PictureLimits.h"

#include "core/Exception.h"

#include <cmath>

void PictureLimits::CheckPixels(qint64 width, qint64 height) const {
    if (width > 0 && height > 0 && height > maxPixels / width)
        throw Exception(QStringLiteral("Picture is %1x%2 pixels, more than the limit of %3 "
                                       "pixels; raise it with %4 if the picture is genuine")
                            .arg(width)
                            .arg(height)
                            .arg(maxPixels)
                            .arg(pixelsSetting));
}

void PictureLimits::CheckPages(qint64 pages) const {
    if (pages > maxPages)
        throw Exception(QStringLiteral("Picture has %1 pages, more than the limit of %2; raise "
                                       "it with %3 if the picture is genuine")
                            .arg(pages)
                            .arg(maxPages)
                            .arg(pagesSetting));
}

void PictureLimits::CheckWholeMemory(qint64 width, qint64 height) const {
    const double needed = std::ceil(double(width) * double(height) * 4 / double(1 << 20));
    if (width > 0 && height > 0 && needed > double(maxMemoryMib))
        throw Exception(QStringLiteral("Picture is %1x%2 pixels and is read whole, which takes "
                                       "%3 MiB, more than the limit of %4 MiB; raise it with %5 "
                                       "if the picture is genuine")
                            .arg(width)
                            .arg(height)
                            .arg(qint64(needed))
                            .arg(maxMemoryMib)
                            .arg(memorySetting));
}
