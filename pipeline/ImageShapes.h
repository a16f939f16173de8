#pragma once

#include "BinaryGrid.h"
#include "ShapeRows.h"
#include "ShapeSelection.h"

#include <QImage>

// The threshold Otsu's method gives over the opaque pixels of `image`.
int OtsuThreshold(const QImage& image);

// The shapes of an RGB32 or ARGB32 picture as a grid, with the number of
// shape cells and the census of its greys.
Shapes SelectShapes(const QImage& image, const ShapeSelection& selection);
