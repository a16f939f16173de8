#include "BitVolume.h"

#include <stdexcept>

namespace skel {
namespace {

int Checked(int side) {
    if (side < 0)
        throw std::invalid_argument("a volume's sides cannot be negative");
    return side;
}

} // namespace

BitVolume::BitVolume(int width, int height, int depth)
    : width_(Checked(width)), height_(Checked(height)), depth_(Checked(depth)),
      wordsPerRow_(width / kBitsPerWord + (width % kBitsPerWord != 0 ? 1 : 0)),
      rowStride_(static_cast<std::size_t>(wordsPerRow_) + 2),
      sliceStride_(rowStride_ * (static_cast<std::size_t>(height) + 2)),
      words_(sliceStride_ * (static_cast<std::size_t>(depth) + 2), 0) {}

bool BitVolume::at(int x, int y, int z) const {
    if (x < 0 || y < 0 || z < 0 || x >= width_ || y >= height_ || z >= depth_)
        return false;
    return (row(z, y)[x / kBitsPerWord] >> (x % kBitsPerWord)) & 1;
}

void BitVolume::set(int x, int y, int z, bool value) {
    Word& word = row(z, y)[x / kBitsPerWord];
    const Word bit = Word{1} << (x % kBitsPerWord);
    word = value ? word | bit : word & ~bit;
}

} // namespace skel
