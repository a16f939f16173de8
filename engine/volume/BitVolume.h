#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace skel {

// width x height x depth voxels of one bit each, 64 to a word along x: bit i of word w of row
// (y, z) holds voxel x = 64 * w + i. Every row has a zero word on either side, every slice a
// zero row above and below and the volume a zero slice in front and behind, so the 26
// neighbours of any voxel can be read without bounds checks; those padding voxels stay 0 and
// make voxels outside the volume count as background.
class BitVolume {
public:
    using Word = std::uint64_t;
    static constexpr int kBitsPerWord = 64;

    BitVolume(int width, int height, int depth);

    int width() const { return width_; }
    int height() const { return height_; }
    int depth() const { return depth_; }
    int wordsPerRow() const { return wordsPerRow_; }
    // Distances between words next to each other along y and along z.
    std::size_t rowStride() const { return rowStride_; }
    std::size_t sliceStride() const { return sliceStride_; }

    // Index of word w of row y of slice z; each may also name the padding just outside.
    std::size_t wordIndex(int z, int y, int w) const {
        return static_cast<std::size_t>(z + 1) * sliceStride_ +
               static_cast<std::size_t>(y + 1) * rowStride_ + static_cast<std::size_t>(w + 1);
    }
    std::size_t wordCount() const { return words_.size(); }

    Word* words() { return words_.data(); }
    const Word* words() const { return words_.data(); }
    Word* row(int z, int y) { return words_.data() + wordIndex(z, y, 0); }
    const Word* row(int z, int y) const { return words_.data() + wordIndex(z, y, 0); }

    // Voxels outside the volume read as 0.
    bool at(int x, int y, int z) const;
    void set(int x, int y, int z, bool value);

    bool operator==(const BitVolume&) const = default;

private:
    int width_;
    int height_;
    int depth_;
    int wordsPerRow_;
    std::size_t rowStride_;
    std::size_t sliceStride_;
    std::vector<Word> words_;
};

} // namespace skel
