#include "graphics/GreyPixels.h"

namespace {

// Read a row at a time, grey pictures spend more here than in their inflate; AVX2 widens the
// loop twice over. Kept inside this file: clang 14 links no caller in another file to a
// function with clones.
__attribute__((target_clones("avx2", "default"))) void Expand(const uchar* grey, QRgb* pixels,
                                                              std::size_t count) {
    for (std::size_t x = 0; x < count; ++x) {
        const QRgb level = grey[x];
        pixels[x] = 0xFF000000u | level << 16 | level << 8 | level;
    }
}

} // namespace

void GreyToRgb32(const uchar* grey, QRgb* pixels, std::size_t count) {
    Expand(grey, pixels, count);
}
