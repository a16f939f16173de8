#pragma once

#include "BinaryGrid.h"
#include "ShapeSelection.h"
#include "graphics/PictureLimits.h"
#include "graphics/PictureRows.h"

#include <QtGlobal>
#include <functional>

// The shapes of a picture and how many cells they cover.
struct Shapes {
    skel::BinaryGrid grid;
    qint64 pixels = 0;
    GreyCensus census;
    // The picture's resolution as its file states it, which results keep; 0 when it states
    // none or was read whole, whose resolution Qt may have made up.
    int dotsPerMetre = 0;
};

// Reads the shapes of page `page` (from 0) row by row straight into a grid,
// so that memory holds the grid and a row, not the picture; Otsu's threshold
// takes a first pass over the rows. A page past `limits` is refused before
// its first row. On `threads` above one, the rows are selected into the grid on a thread of
// their own while the next are read. Each row read is told to `rowsRead` with how many there
// are to read. Throws Exception in PictureReader's words.
Shapes ReadShapeRows(PicturePages& pages, int page, const ShapeSelection& selection,
                     const PictureLimits& limits, int threads,
                     const std::function<void(qint64 done, qint64 total)>& rowsRead = {});
