#include "BitGrid.h"

namespace skel {

BitGrid::BitGrid(int width, int height)
    : width_(width), height_(height),
      wordsPerRow_(width / kBitsPerWord + (width % kBitsPerWord != 0 ? 1 : 0)),
      stride_(static_cast<std::size_t>(wordsPerRow_) + 2),
      words_(stride_ * (static_cast<std::size_t>(height) + 2)) {}

bool BitGrid::at(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_)
        return false;
    return (row(y)[x / kBitsPerWord] >> (x % kBitsPerWord)) & 1;
}

void BitGrid::set(int x, int y, bool value) {
    Word& word = row(y)[x / kBitsPerWord];
    const Word bit = Word{1} << (x % kBitsPerWord);
    word = value ? word | bit : word & ~bit;
}

} // namespace skel
