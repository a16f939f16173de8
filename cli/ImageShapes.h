#pragma once

#include "BinaryGrid.h"
#include "ShapeSelection.h"

#include <QImage>

// The threshold Otsu's method gives over the opaque pixels of `image`.
int OtsuThreshold(const QImage& image);

// The shapes of an RGB32 or ARGB32 picture as a grid. Sets `shapePixels` to
// the number of shape cells.
skel::BinaryGrid SelectShapes(const QImage& image, const ShapeSelection& selection,
                              qint64& shapePixels);
