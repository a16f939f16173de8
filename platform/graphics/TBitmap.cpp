#include "graphics/TBitmap.h"

#include "graphics/BitmapAllocation.h"

#include <algorithm>

TBitmap::TBitmap() : canvas_(*this) {}

TBitmap::TBitmap(QImage image)
    : width_(image.width()), height_(image.height()),
      image_(image.convertToFormat(QImage::Format_RGB32)), canvas_(*this) {}

TBitmap::TBitmap(const TBitmap& other)
    : width_(other.width_), height_(other.height_), image_(other.image_), canvas_(*this) {}

TBitmap& TBitmap::operator=(const TBitmap& other) {
    if (this != &other) {
        width_ = other.width_;
        height_ = other.height_;
        image_ = other.image_;
        Changed();
    }
    return *this;
}

void TBitmap::SetWidth(int w) {
    SetSize(w, Height());
}

void TBitmap::SetHeight(int h) {
    SetSize(Width(), h);
}

void TBitmap::SetSize(int w, int h) {
    if (w == Width() && h == Height())
        return;
    QImage resized = AllocateWhiteBitmap(w, h);
    const int commonWidth = std::min(w, image_.width());
    const int commonHeight = std::min(h, image_.height());
    for (int y = 0; y < commonHeight; ++y)
        std::copy_n(reinterpret_cast<const QRgb*>(image_.constScanLine(y)), commonWidth,
                    reinterpret_cast<QRgb*>(resized.scanLine(y)));
    width_ = w;
    height_ = h;
    image_ = std::move(resized);
    Changed();
}

QRgb* TBitmap::ScanLine(int y) {
    return reinterpret_cast<QRgb*>(image_.scanLine(y));
}

const QRgb* TBitmap::ScanLine(int y) const {
    return reinterpret_cast<const QRgb*>(image_.constScanLine(y));
}

void TBitmap::Changed() {
    if (onChange_)
        onChange_();
}

void TBitmap::SetOnChange(std::function<void()> handler) {
    onChange_ = std::move(handler);
}
