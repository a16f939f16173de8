#pragma once

#include "ZeroedWords.h"

#include <cstddef>
#include <cstdint>

namespace skel {

// W x H cells of one bit each, 64 to a word, bit i of word w holding column 64 * w + i.
// Every row has a zero word on either side and the grid has a zero row above and below, so
// the neighbourhood of any cell can be read without bounds checks; those padding cells stay 0
// and make cells outside the grid count as background.
class BitGrid {
public:
    using Word = std::uint64_t;
    static constexpr int kBitsPerWord = 64;

    BitGrid(int width, int height);

    int width() const { return width_; }
    int height() const { return height_; }
    int wordsPerRow() const { return wordsPerRow_; }
    // Distance between vertically adjacent words.
    std::size_t stride() const { return stride_; }

    // Index of word w of row y; y may be -1 or height(), w may be -1 or wordsPerRow().
    std::size_t wordIndex(int y, int w) const {
        return static_cast<std::size_t>(y + 1) * stride_ + static_cast<std::size_t>(w + 1);
    }
    std::size_t wordCount() const { return words_.size(); }

    Word* words() { return words_.data(); }
    const Word* words() const { return words_.data(); }
    Word* row(int y) { return words_.data() + wordIndex(y, 0); }
    const Word* row(int y) const { return words_.data() + wordIndex(y, 0); }

    // Cells outside the grid read as 0.
    bool at(int x, int y) const;
    void set(int x, int y, bool value);

    bool operator==(const BitGrid&) const = default;

private:
    int width_;
    int height_;
    int wordsPerRow_;
    std::size_t stride_;
    ZeroedWords words_;
};

// Portable and inline: without a hardware instruction std::popcount becomes a library call.
inline int CountCells(BitGrid::Word word) {
    word -= (word >> 1) & 0x5555555555555555;
    word = (word & 0x3333333333333333) + ((word >> 2) & 0x3333333333333333);
    word = (word + (word >> 4)) & 0x0F0F0F0F0F0F0F0F;
    return static_cast<int>((word * 0x0101010101010101) >> 56);
}

} // namespace skel
