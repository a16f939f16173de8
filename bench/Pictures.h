#pragma once

#include "MemoryImage.h"

namespace skel::bench {

// Deterministic test pictures, white shapes on a grey background.

// One filled disc of the given diameter in the middle of a square picture.
testing::MemoryImage DiscPicture(int size, int diameter);

// Wandering strokes 3 to 15 pixels thick, like a scanned drawing, added until the given share
// of the square picture is white.
testing::MemoryImage StrokesPicture(int size, double whiteShare);

// One filled square of the given side in the middle of a square picture.
testing::MemoryImage SquarePicture(int size, int side);

// White discs on black, one in every 256 x 256 cell of a square picture, its radius (20 to 109)
// and the offset of its centre taken from a hash of the cell. Rows are computed when read, so
// the picture takes no memory.
class BlobRows final : public PixelSource {
public:
    static constexpr int kCell = 256;

    explicit BlobRows(int size) : size_(size) {}

    int width() const override { return size_; }
    int height() const override { return size_; }
    void readRow(int y, Rgb* out) const override;
    bool readsRowsConcurrently() const override { return true; }

private:
    int size_;
};

// BlobRows held in memory.
testing::MemoryImage BlobsPicture(int size);

// Every pixel white with the given probability.
testing::MemoryImage NoisePicture(int size, double whiteShare);

// Lines of letter-like glyphs, strokes 2 to 3 pixels thick in cells 14 x 24, as a scanned page
// of text whose ink is white.
testing::MemoryImage TextPicture(int width, int height);

// Every pixel a shade one step off white, as scanned paper, and one in a hundred exactly white:
// read in full, hardly anything to thin.
testing::MemoryImage NearWhitePicture(int size);

} // namespace skel::bench
