#include "BitmapSurfaces.h"

#include "core/TColor.h"

#include <algorithm>

void BitmapSource::readRow(int y, skel::Rgb* out) const {
    const QRgb* line = bitmap_.ScanLine(y);
    std::transform(line, line + bitmap_.Width(), out, ColorFromRgb);
}

void BitmapTarget::writeRow(int y, const skel::Rgb* row) {
    std::transform(row, row + bitmap_.Width(), bitmap_.ScanLine(y), RgbFromColor);
}
