#include "ResultImage.h"

#include "core/Exception.h"
#include "graphics/BitmapAllocation.h"

namespace {

using Word = skel::BitGrid::Word;
constexpr int Bits = skel::BitGrid::kBitsPerWord;

bool Cell(const Word* row, int x) {
    return ((row[x / Bits] >> (x % Bits)) & 1) != 0;
}

QImage DrawRed(const skel::BinaryGrid& skeleton) {
    QImage image = AllocateBitmap(skeleton.width(), skeleton.height());
    for (int y = 0; y < image.height(); ++y)
        DrawRedRow(skeleton, y, reinterpret_cast<QRgb*>(image.scanLine(y)));
    return image;
}

QImage DrawMask(const skel::BinaryGrid& skeleton) {
    QImage image(skeleton.width(), skeleton.height(), QImage::Format_Mono);
    if (image.isNull())
        throw Exception(QStringLiteral("Not enough memory for a %1x%2 mask")
                            .arg(skeleton.width())
                            .arg(skeleton.height()));
    image.setColorTable({kBackgroundBlack, 0xFFFFFFFFu});
    for (int y = 0; y < image.height(); ++y)
        DrawMaskRow(skeleton, y, image.scanLine(y), image.bytesPerLine());
    return image;
}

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
    return image;
}

QImage DrawStyled(const skel::BinaryGrid& skeleton, ResultStyle style, const QImage& source) {
    switch (style) {
    case ResultStyle::Red:
        return DrawRed(skeleton);
    case ResultStyle::Mask:
        return DrawMask(skeleton);
    case ResultStyle::Overlay:
        return DrawOverlay(skeleton, source);
    }
    return {};
}

} // namespace

QImage DrawResult(const skel::BinaryGrid& skeleton, ResultStyle style, const QImage& source) {
    QImage image = DrawStyled(skeleton, style, source);
    // Qt's default resolution is the screen's once a GUI application exists
    // (made only for metafiles) and 100 dpi before; a fixed one keeps a
    // picture's result the same whatever else the batch read.
    image.setDotsPerMeterX(kResultDotsPerMetre);
    image.setDotsPerMeterY(kResultDotsPerMetre);
    return image;
}
