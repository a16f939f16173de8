#include "graphics/TCanvas.h"

#include "graphics/TBitmap.h"

#include <algorithm>
#include <cstring>

TColor TCanvas::Pixel(int x, int y) const {
    const TBitmap& bitmap = *owner_;
    if (x < 0 || y < 0 || x >= bitmap.Width() || y >= bitmap.Height())
        return clBlack;
    return ColorFromRgb(bitmap.ScanLine(y)[x]);
}

void TCanvas::SetPixel(int x, int y, TColor color) {
    if (x < 0 || y < 0 || x >= owner_->Width() || y >= owner_->Height())
        return;
    owner_->ScanLine(y)[x] = RgbFromColor(color);
    owner_->Changed();
}

void TCanvas::Draw(int x, int y, const TBitmap& bitmap) {
    const int left = std::max(x, 0);
    const int top = std::max(y, 0);
    const int right = std::min(x + bitmap.Width(), owner_->Width());
    const int bottom = std::min(y + bitmap.Height(), owner_->Height());
    if (left >= right || top >= bottom)
        return;
    // Drawing a bitmap onto itself must read the rows before they are
    // overwritten, so take a snapshot of the source in that case.
    const TBitmap snapshot = &bitmap == owner_ ? bitmap : TBitmap();
    const TBitmap& source = &bitmap == owner_ ? snapshot : bitmap;
    const auto count = static_cast<std::size_t>(right - left);
    for (int row = top; row < bottom; ++row)
        std::memcpy(owner_->ScanLine(row) + left, source.ScanLine(row - y) + (left - x),
                    count * sizeof(QRgb));
    owner_->Changed();
}
