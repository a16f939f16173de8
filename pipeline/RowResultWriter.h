#pragma once

#include "BinaryGrid.h"
#include "ResultStyle.h"
#include "graphics/PictureFormat.h"

#include <QIODevice>
#include <functional>

// Writes a result to a device; false when the device refused data.
using ResultWriter = std::function<bool(QIODevice&)>;

// Told after each row a writer has drawn how many it has drawn, for progress; may be empty.
using RowsWritten = std::function<void(int rows)>;

// `fillRow`, telling `written` after each row.
template <typename Row>
std::function<void(int, Row*)> CountedRows(std::function<void(int, Row*)> fillRow,
                                           const RowsWritten& written) {
    if (!written)
        return fillRow;
    return [fillRow = std::move(fillRow), written, rows = 0](int y, Row* row) mutable {
        fillRow(y, row);
        written(++rows);
    };
}

// A writer that draws `skeleton` in `style`, red or mask, into `format`, BMP
// or PNG, a row at a time straight from the grid, saying `dotsPerMetre`
// (ResultDotsPerMetre), compressing a PNG on up to `threads` threads, telling `written` of each
// row. `skeleton` must outlive the writer.
ResultWriter RowResultWriter(const skel::BinaryGrid& skeleton, ResultStyle style,
                             const PictureFormat& format, int dotsPerMetre, int threads,
                             const RowsWritten& written = {});

// The resolution a result says: its picture's, else 96 dpi. A red BMP is the
// window's file byte for byte and says 96 dpi whatever the picture.
int ResultDotsPerMetre(int pictureDotsPerMetre);

// Throws Exception when a result of width x height in `style` cannot be
// written as `format`, so that a picture is refused before its thinning.
void CheckResultSize(const PictureFormat& format, ResultStyle style, int width, int height);
