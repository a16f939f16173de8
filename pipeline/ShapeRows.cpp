#include "ShapeRows.h"

#include <vector>

Shapes ReadShapeRows(PicturePages& pages, int page, const ShapeSelection& selection,
                     const PictureLimits& limits) {
    std::unique_ptr<PictureRows> rows = pages.Rows(page);
    limits.CheckPixels(rows->Width(), rows->Height());
    std::vector<QRgb> pixels(static_cast<std::size_t>(rows->Width()));
    int threshold = selection.threshold;
    if (selection.otsu) {
        GreyHistogram histogram{};
        for (int i = 0; i < rows->Height(); ++i) {
            rows->ReadRow(pixels.data());
            AddToGreyHistogram(pixels.data(), rows->Width(), rows->HasAlpha(), histogram);
        }
        threshold = OtsuThreshold(histogram);
        rows.reset();
        rows = pages.Rows(page);
    }
    const RowSelection selected(selection, threshold, rows->HasAlpha());
    Shapes shapes{skel::BinaryGrid(rows->Width(), rows->Height()), 0, {}, rows->DotsPerMetre()};
    for (int i = 0; i < rows->Height(); ++i) {
        const int y = rows->ReadRow(pixels.data());
        shapes.pixels +=
            selected.Select(pixels.data(), rows->Width(), shapes.grid.row(y), shapes.census);
    }
    return shapes;
}
