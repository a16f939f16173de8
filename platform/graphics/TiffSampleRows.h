#pragma once

#include "graphics/PictureRows.h"

#include <tiffio.h>

// Pages whose samples Qt's reader cannot hold: floating point (16, 32 or
// 64 bits, 0.0 to 1.0 scaled to 0 to 255, values outside clipped, NaN as 0)
// and signed integers (8, 16 or 32 bits, scaled from their type's range),
// grey or RGB with an optional alpha, planes interleaved or apart, in
// strips. Measurement and microscopy software writes these.
struct SampleLayout {
    bool scaled = false;
    bool alpha = false;
};

// Whether the current page is such a page; throws Exception naming what is
// not supported for one that almost is (tiles, other photometrics).
SampleLayout ScaledSamples(TIFF* tiff);

// The rows of the current page of `tiff`, which ScaledSamples accepted.
std::unique_ptr<PictureRows> OpenSampleRows(TIFF* tiff, int width, int height, bool alpha);
