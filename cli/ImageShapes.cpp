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

skel::BinaryGrid SelectShapes(const QImage& image, const ShapeSelection& selection,
                              qint64& shapePixels) {
    skel::BinaryGrid grid(image.width(), image.height());
    const int threshold = selection.otsu ? OtsuThreshold(image) : selection.threshold;
    const RowSelection rows(selection, threshold, image.hasAlphaChannel());
    shapePixels = 0;
    for (int y = 0; y < image.height(); ++y)
        shapePixels += rows.Select(Row(image, y), image.width(), grid.row(y));
    return grid;
}
