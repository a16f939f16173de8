#pragma once

#include "BinaryGrid.h"
#include "ResultStyle.h"
#include "graphics/PictureFormat.h"

#include <QIODevice>
#include <functional>

// Writes a result to a device; false when the device refused data.
using ResultWriter = std::function<bool(QIODevice&)>;

// A writer that draws `skeleton` in `style`, red or mask, into `format`, BMP
// or PNG, a row at a time straight from the grid, saying `dotsPerMetre`
// (ResultDotsPerMetre). `skeleton` must outlive the writer.
ResultWriter RowResultWriter(const skel::BinaryGrid& skeleton, ResultStyle style,
                             const PictureFormat& format, int dotsPerMetre);

// The resolution a result says: its picture's, else 96 dpi. A red BMP is the
// window's file byte for byte and says 96 dpi whatever the picture.
int ResultDotsPerMetre(int pictureDotsPerMetre);

// Throws Exception when a result of width x height in `style` cannot be
// written as `format`, so that a picture is refused before its thinning.
void CheckResultSize(const PictureFormat& format, ResultStyle style, int width, int height);
