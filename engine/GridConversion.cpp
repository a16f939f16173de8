#include "GridConversion.h"

#include <vector>

namespace skel {
namespace {

using Word = BitGrid::Word;
constexpr int kBits = BitGrid::kBitsPerWord;

Word packWord(const Rgb* pixels, int count) {
    Word bits = 0;
    for (int i = 0; i < count; ++i)
        bits |= Word{pixels[i] == kWhite} << i;
    return bits;
}

void unpackWord(Word bits, int count, Rgb* pixels) {
    for (int i = 0; i < count; ++i)
        pixels[i] = ((bits >> i) & 1) != 0 ? kRed : kBlack;
}

} // namespace

BinaryGrid BuildGrid(const PixelSource& source) {
    const int width = source.width();
    const int height = source.height();
    BinaryGrid grid(width, height);
    if (width == 0 || height == 0)
        return grid;
    std::vector<Rgb> pixels(static_cast<std::size_t>(width));
    const int fullWords = width / kBits;
    const int tail = width % kBits;
    for (int y = 0; y < height; ++y) {
        source.readRow(y, pixels.data());
        Word* row = grid.row(y);
        for (int w = 0; w < fullWords; ++w)
            row[w] = packWord(pixels.data() + w * kBits, kBits);
        if (tail != 0)
            row[fullWords] = packWord(pixels.data() + fullWords * kBits, tail);
    }
    return grid;
}

void DrawGrid(const BinaryGrid& grid, PixelTarget& target) {
    const int width = grid.width();
    const int height = grid.height();
    if (width == 0 || height == 0)
        return;
    std::vector<Rgb> pixels(static_cast<std::size_t>(width));
    const int fullWords = width / kBits;
    const int tail = width % kBits;
    for (int y = 0; y < height; ++y) {
        const Word* row = grid.row(y);
        for (int w = 0; w < fullWords; ++w)
            unpackWord(row[w], kBits, pixels.data() + w * kBits);
        if (tail != 0)
            unpackWord(row[fullWords], tail, pixels.data() + fullWords * kBits);
        target.writeRow(y, pixels.data());
    }
}

} // namespace skel
