#include "ShapeRows.h"

#include <vector>

Shapes ReadShapeRows(PicturePages& pages, int page, const ShapeSelection& selection,
                     const PictureLimits& limits,
                     const std::function<void(qint64 done, qint64 total)>& rowsRead) {
    std::unique_ptr<PictureRows> rows = pages.Rows(page);
    limits.CheckPixels(rows->Width(), rows->Height());
    std::vector<QRgb> pixels(static_cast<std::size_t>(rows->Width()));
    const qint64 total = qint64(rows->Height()) * (selection.otsu ? 2 : 1);
    qint64 done = 0;
    const auto told = [&] {
        if (rowsRead)
            rowsRead(++done, total);
    };
    int threshold = selection.threshold;
    if (selection.otsu) {
        GreyHistogram histogram{};
        for (int i = 0; i < rows->Height(); ++i) {
            rows->ReadRow(pixels.data());
            AddToGreyHistogram(pixels.data(), rows->Width(), rows->HasAlpha(), histogram);
            told();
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
        told();
    }
    return shapes;
}
