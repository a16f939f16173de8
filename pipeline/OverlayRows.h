#pragma once

#include "BinaryGrid.h"
#include "RowResultWriter.h"
#include "graphics/PictureLimits.h"
#include "graphics/PictureRows.h"

// A writer of `skeleton` in red over page `page` (from 0) of `pages`, which it reads again a
// row at a time as it writes, into `format`: the bytes of the overlay drawn whole. Only a BMP
// going to a device that cannot seek from rows kept top first needs its pixels held, within
// `limits` as a picture read whole. A PNG is compressed on up to `threads` threads while the
// picture is read. Tells `written` of each row written. `skeleton` and `pages` must outlive the
// writer.
ResultWriter OverlayRowsWriter(const skel::BinaryGrid& skeleton, PicturePages& pages, int page,
                               const PictureFormat& format, const PictureLimits& limits,
                               int threads, const RowsWritten& written);
