#include "ResultStyle.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace {

using Word = skel::BitGrid::Word;
constexpr int Bits = skel::BitGrid::kBitsPerWord;

bool Cell(const Word* row, int x) {
    return ((row[x / Bits] >> (x % Bits)) & 1) != 0;
}

// The colours of every 4-cell pattern, so four pixels take one 16-byte copy.
constexpr auto RedQuads = [] {
    std::array<std::array<QRgb, 4>, 16> quads{};
    for (unsigned pattern = 0; pattern < 16; ++pattern)
        for (unsigned i = 0; i < 4; ++i)
            quads[pattern][i] = ((pattern >> i) & 1) != 0 ? kSkeletonRed : kBackgroundBlack;
    return quads;
}();

static_assert(std::endian::native == std::endian::little, "grid words are read a byte at a time");

// The grid holds the leftmost pixel in the lowest bit, a 1-bit image in the
// highest.
constexpr auto ReversedBytes = [] {
    std::array<uchar, 256> reversed{};
    for (unsigned byte = 0; byte < 256; ++byte)
        for (unsigned bit = 0; bit < 8; ++bit)
            reversed[byte] |= static_cast<uchar>(((byte >> bit) & 1) << (7 - bit));
    return reversed;
}();

} // namespace

void DrawRedRow(const skel::BinaryGrid& skeleton, int y, QRgb* pixels) {
    const Word* cells = skeleton.row(y);
    const int width = skeleton.width();
    int x = 0;
    for (; x + 4 <= width; x += 4)
        std::memcpy(pixels + x, RedQuads[(cells[x / Bits] >> (x % Bits)) & 15].data(),
                    sizeof(RedQuads[0]));
    for (; x < width; ++x)
        pixels[x] = Cell(cells, x) ? kSkeletonRed : kBackgroundBlack;
}

void DrawMaskRow(const skel::BinaryGrid& skeleton, int y, uchar* line, qsizetype bytes) {
    const auto* cells = reinterpret_cast<const uchar*>(skeleton.row(y));
    const int used = (skeleton.width() + 7) / 8;
    for (int i = 0; i < used; ++i)
        line[i] = ReversedBytes[cells[i]];
    // Writers copy whole lines, padding included.
    std::fill(line + used, line + bytes, uchar{0});
}
