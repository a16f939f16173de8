/*
 * Turns packed skeleton cells into pixel rows, 32-bit red on black or one bit per pixel; the Row
 * functions only find a grid row and leave the drawing to the Cells ones.
 */
#include "ResultStyle.h"

#include "GridConversion.h"

#include <algorithm>
#include <array>
#include <bit>

namespace {

static_assert(std::endian::native == std::endian::little, "grid words are read a byte at a time");

// The grid holds the leftmost pixel in the lowest bit, a 1-bit image in the
// highest.
constexpr auto ReversedBytes = [] {
    // Bit b of the index moves to bit 7 - b: 0x06, cells 1 and 2, becomes 0x60.
    std::array<uchar, 256> reversed{};
    for (unsigned byte = 0; byte < 256; ++byte)
        for (unsigned bit = 0; bit < 8; ++bit)
            reversed[byte] |= static_cast<uchar>(((byte >> bit) & 1) << (7 - bit));
    return reversed;
}();

} // namespace

void DrawRedRow(const skel::BinaryGrid& skeleton, int y, QRgb* pixels) {
    DrawRedCells(skeleton.row(y), skeleton.width(), pixels);
}

void DrawRedCells(const skel::BitGrid::Word* cells, int width, QRgb* pixels) {
    static constexpr skel::RowPainter Red(kSkeletonRed, kBackgroundBlack);
    Red.draw(cells, width, pixels);
}

void DrawMaskRow(const skel::BinaryGrid& skeleton, int y, uchar* line, qsizetype bytes) {
    DrawMaskCells(skeleton.row(y), skeleton.width(), line, bytes);
}

void DrawMaskCells(const skel::BitGrid::Word* cells, int width, uchar* line, qsizetype bytes) {
    const auto* cellBytes = reinterpret_cast<const uchar*>(cells);
    // Rounded up, so 10 cells take 2 bytes; `bytes` must be no less, or the fill below gets a
    // reversed range.
    const int used = (width + 7) / 8;
    for (int i = 0; i < used; ++i)
        line[i] = ReversedBytes[cellBytes[i]];
    // Writers copy whole lines, padding included.
    std::fill(line + used, line + bytes, uchar{0});
}
