#include "ResultImage.h"

#include "ResultStyle.h"

namespace {

using Word = skel::BitGrid::Word;
constexpr int Bits = skel::BitGrid::kBitsPerWord;

bool Cell(const Word* row, int x) {
    return ((row[x / Bits] >> (x % Bits)) & 1) != 0;
}

} // namespace

QImage DrawOverlay(const skel::BinaryGrid& skeleton, const QImage& source) {
    QImage image = source.convertToFormat(QImage::Format_RGB32);
    const int width = image.width();
    for (int y = 0; y < image.height(); ++y) {
        const Word* cells = skeleton.row(y);
        auto* pixels = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            if (Cell(cells, x))
                pixels[x] = kSkeletonRed;
    }
    // Qt's default resolution is the screen's once a GUI application exists
    // (made only for metafiles) and 100 dpi before; a fixed one keeps a
    // picture's result the same whatever else the batch read.
    image.setDotsPerMeterX(kResultDotsPerMetre);
    image.setDotsPerMeterY(kResultDotsPerMetre);
    return image;
}
