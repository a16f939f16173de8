#include "MemoryImage.h"

#include <algorithm>

namespace skel::testing {

MemoryImage::MemoryImage(int width, int height, Rgb fill)
    : width_(width), height_(height),
      pixels_(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), fill),
      rowReads_(static_cast<std::size_t>(height), 0),
      rowWrites_(static_cast<std::size_t>(height), 0) {}

void MemoryImage::readRow(int y, Rgb* out) const {
    ++rowReads_.at(static_cast<std::size_t>(y));
    std::copy_n(pixels_.begin() + static_cast<std::ptrdiff_t>(index(0, y)), width_, out);
}

void MemoryImage::resize(int width, int height) {
    const int resizes = resizes_ + 1;
    if (width != width_ || height != height_) {
        *this = MemoryImage(width, height, kUnwritten);
    } else {
        // Like a real image keeping its buffer; only the counts start afresh.
        std::fill(rowReads_.begin(), rowReads_.end(), 0);
        std::fill(rowWrites_.begin(), rowWrites_.end(), 0);
    }
    resizes_ = resizes;
}

void MemoryImage::writeRow(int y, const Rgb* row) {
    ++rowWrites_.at(static_cast<std::size_t>(y));
    std::copy_n(row, width_, pixels_.begin() + static_cast<std::ptrdiff_t>(index(0, y)));
}

bool MemoryImage::touched() const {
    const auto used = [](int count) { return count != 0; };
    return std::any_of(rowReads_.begin(), rowReads_.end(), used) ||
           std::any_of(rowWrites_.begin(), rowWrites_.end(), used);
}

} // namespace skel::testing
