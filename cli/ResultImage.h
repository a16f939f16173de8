#pragma once

#include "BinaryGrid.h"
#include "ResultStyle.h"

#include <QImage>

// Draws `skeleton` whole, for writers that take a whole picture; `source` is
// needed by the overlay only.
QImage DrawResult(const skel::BinaryGrid& skeleton, ResultStyle style, const QImage& source);
