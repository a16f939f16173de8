#pragma once

#include "graphics/TBitmap.h"
#include "widgets/TImage.h"

// Sizes target, control and bitmap, to source and draws source's skeleton
// into it. A picture in target that is not a bitmap is replaced by one.
void Skeletonize(const TBitmap* source, TImage* target);
