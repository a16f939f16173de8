#pragma once

#include "graphics/TCanvas.h"

#include <QImage>
#include <functional>
#include <vector>

// Opaque 32-bit pixels (QImage::Format_RGB32). Copies take the pixels, not
// the change handler.
class TBitmap {
public:
    TBitmap();
    explicit TBitmap(QImage image);
    TBitmap(const TBitmap& other);
    TBitmap& operator=(const TBitmap& other);

    int Width() const { return width_; }
    int Height() const { return height_; }
    // Keep the overlapping pixels and paint the newly exposed area white.
    // Sizes that cannot be allocated throw Exception.
    void SetWidth(int w);
    void SetHeight(int h);
    void SetSize(int w, int h);

    TCanvas* Canvas() { return &canvas_; }

    // Row y as 0xFFRRGGBB; call Changed() after writing through it.
    // Valid for 0 <= y < Height() while Width() > 0.
    QRgb* ScanLine(int y);
    const QRgb* ScanLine(int y) const;
    const QImage& Image() const;

    void Changed();
    void SetOnChange(std::function<void()> handler);

private:
    void AllocatePendingWhite() const;

    // Kept apart from the image, which is null while either side is 0.
    int width_ = 0;
    int height_ = 0;
    // A newly sized bitmap stays all white without pixels of its own until
    // something writes to it or needs it whole, so a blank that is only drawn
    // from (or a huge one never shown) costs one row, not the whole picture.
    mutable QImage image_;
    mutable bool pendingWhite_ = false;
    mutable std::vector<QRgb> whiteRow_;
    TCanvas canvas_;
    std::function<void()> onChange_;
};
