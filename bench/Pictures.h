#pragma once

#include "MemoryImage.h"

namespace skel::bench {

// Deterministic test pictures, white shapes on a grey background.

// One filled disc of the given diameter in the middle of a square picture.
testing::MemoryImage DiscPicture(int size, int diameter);

// Wandering strokes 3 to 15 pixels thick, like a scanned drawing, added until the given share
// of the square picture is white.
testing::MemoryImage StrokesPicture(int size, double whiteShare);

// Every pixel white with the given probability.
testing::MemoryImage NoisePicture(int size, double whiteShare);

} // namespace skel::bench
