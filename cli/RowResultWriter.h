#pragma once

#include "BinaryGrid.h"
#include "ResultStyle.h"
#include "graphics/PictureFormat.h"

#include <QIODevice>
#include <functional>

// Writes a result to a device; false when the device refused data.
using ResultWriter = std::function<bool(QIODevice&)>;

// A writer that draws `skeleton` in `style`, red or mask, into `format`, BMP
// or PNG, a row at a time straight from the grid. `skeleton` must outlive
// the writer.
ResultWriter RowResultWriter(const skel::BinaryGrid& skeleton, ResultStyle style,
                             const PictureFormat& format);
