#pragma once

#include "PixelSurface.h"
#include "graphics/TBitmap.h"

// Lets the engine read and write our bitmaps a row at a time.
class BitmapSource final : public skel::PixelSource {
public:
    explicit BitmapSource(const TBitmap& bitmap) : bitmap_(bitmap) {}

    int width() const override { return bitmap_.Width(); }
    int height() const override { return bitmap_.Height(); }
    void readRow(int y, skel::Rgb* out) const override;

private:
    const TBitmap& bitmap_;
};

// Writes rows without telling the bitmap's owner; call TBitmap::Changed()
// once the engine is done, so a huge picture repaints once, not per row.
class BitmapTarget final : public skel::PixelTarget {
public:
    explicit BitmapTarget(TBitmap& bitmap) : bitmap_(bitmap) {}

    void resize(int width, int height) override { bitmap_.SetSize(width, height); }
    void writeRow(int y, const skel::Rgb* row) override;

private:
    TBitmap& bitmap_;
};

// Skeletonizes source into target through the engine; running out of memory
// is reported as our Exception, so it reaches the user like any other error.
void SkeletonizeBitmap(const TBitmap& source, TBitmap& target);
