#include "BitmapSurfaces.h"

#include "Skeletonize.h"
#include "core/Exception.h"
#include "core/TColor.h"

#include <algorithm>
#include <new>

void BitmapSource::readRow(int y, skel::Rgb* out) const {
    const QRgb* line = bitmap_.ScanLine(y);
    std::transform(line, line + bitmap_.Width(), out, ColorFromRgb);
}

void BitmapTarget::writeRow(int y, const skel::Rgb* row) {
    std::transform(row, row + bitmap_.Width(), bitmap_.ScanLine(y), RgbFromColor);
}

void SkeletonizeBitmap(const TBitmap& source, TBitmap& target) {
    BitmapTarget surface(target);
    try {
        skel::Skeletonize(BitmapSource(source), surface);
    } catch (const std::bad_alloc&) {
        throw Exception(QStringLiteral("Out of memory"), Exception::Kind::Memory);
    }
}
