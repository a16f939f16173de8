/*
 * Turns an image into a grid of selected cells, reading its scan lines as QRgb, so the image must
 * have 32-bit pixels.
 */
#include "ImageShapes.h"

namespace {

const QRgb* Row(const QImage& image, int y) {
    return reinterpret_cast<const QRgb*>(image.constScanLine(y));
}

} // namespace

int OtsuThreshold(const QImage& image) {
    GreyHistogram histogram{};
    for (int y = 0; y < image.height(); ++y)
        AddToGreyHistogram(Row(image, y), image.width(), image.hasAlphaChannel(), histogram);
    return OtsuThreshold(histogram);
}

Shapes SelectShapes(const QImage& image, const ShapeSelection& selection) {
    Shapes shapes{skel::BinaryGrid(image.width(), image.height()), 0, {}, 0};
    // Otsu's threshold needs the histogram of the whole image, so that choice reads the rows
    // twice: once here, once to select.
    const int threshold = selection.otsu ? OtsuThreshold(image) : selection.threshold;
    const RowSelection rows(selection, threshold, image.hasAlphaChannel());
    for (int y = 0; y < image.height(); ++y)
        shapes.pixels +=
            rows.Select(Row(image, y), image.width(), shapes.grid.row(y), shapes.census);
    return shapes;
}
