#pragma once

#include "core/TColor.h"

class TBitmap;

// Drawing surface of one TBitmap, owned by it. Every change is reported to
// the bitmap so its owner can repaint.
class TCanvas {
public:
    explicit TCanvas(TBitmap& owner) : owner_(&owner) {}
    TCanvas(const TCanvas&) = delete;
    TCanvas& operator=(const TCanvas&) = delete;

    // Outside the bitmap reads as black, like an unset pixel.
    TColor Pixel(int x, int y) const;
    // Outside the bitmap: ignored.
    void SetPixel(int x, int y, TColor color);
    // Copies pixel for pixel with the top left corner at (x, y), clipped.
    void Draw(int x, int y, const TBitmap& bitmap);

private:
    TBitmap* owner_;
};
