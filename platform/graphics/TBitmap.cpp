#include "graphics/TBitmap.h"

#include "graphics/BitmapAllocation.h"

#include <algorithm>

TBitmap::TBitmap() : canvas_(*this) {}

TBitmap::TBitmap(QImage image)
    : width_(image.width()), height_(image.height()),
      image_(image.convertToFormat(QImage::Format_RGB32)), canvas_(*this) {}

TBitmap::TBitmap(const TBitmap& other)
    : width_(other.width_), height_(other.height_), image_(other.image_),
      pendingWhite_(other.pendingWhite_), canvas_(*this) {}

TBitmap& TBitmap::operator=(const TBitmap& other) {
    if (this != &other) {
        width_ = other.width_;
        height_ = other.height_;
        image_ = other.image_;
        pendingWhite_ = other.pendingWhite_;
        whiteRow_.clear();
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
    if (image_.isNull()) {
        // Nothing but white to keep.
        CheckBitmapSize(w, h);
        width_ = w;
        height_ = h;
        pendingWhite_ = w > 0 && h > 0;
        whiteRow_.clear();
        Changed();
        return;
    }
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
    AllocatePendingWhite();
    return reinterpret_cast<QRgb*>(image_.scanLine(y));
}

const QRgb* TBitmap::ScanLine(int y) const {
    if (pendingWhite_) {
        if (whiteRow_.empty())
            whiteRow_.assign(static_cast<std::size_t>(width_), 0xFFFFFFFFu);
        return whiteRow_.data();
    }
    return reinterpret_cast<const QRgb*>(image_.constScanLine(y));
}

const QImage& TBitmap::Image() const {
    AllocatePendingWhite();
    return image_;
}

void TBitmap::AllocatePendingWhite() const {
    if (!pendingWhite_)
        return;
    image_ = AllocateWhiteBitmap(width_, height_);
    pendingWhite_ = false;
    whiteRow_ = {};
}

void TBitmap::Changed() {
    if (onChange_)
        onChange_();
}

void TBitmap::SetOnChange(std::function<void()> handler) {
    onChange_ = std::move(handler);
}
