#pragma once

// How the rows given to the row writers hold their pixels.
enum class RowPixels {
    Rgb32, // 0xAARRGGBB, written as 8-bit RGB without the alpha
    Mono,  // 1 bit per pixel, leftmost in the highest bit, 1 for white
};
