#include "graphics/GreyPixels.h"

// Read a row at a time, grey pictures spend more here than in their inflate; AVX2 widens the
// loop twice over.
__attribute__((target_clones("avx2", "default"))) void GreyToRgb32(const uchar* grey, QRgb* pixels,
                                                                   std::size_t count) {
    for (std::size_t x = 0; x < count; ++x) {
        const QRgb level = grey[x];
        pixels[x] = 0xFF000000u | level << 16 | level << 8 | level;
    }
}
