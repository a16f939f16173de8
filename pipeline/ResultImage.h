#pragma once

#include "BinaryGrid.h"

#include <QImage>

// `skeleton` in red over `source`, for checking by eye; the other styles are
// drawn a row at a time (ResultStyle.h).
QImage DrawOverlay(const skel::BinaryGrid& skeleton, const QImage& source);
