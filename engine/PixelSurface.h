#pragma once

#include <cstdint>

namespace skel {

using Rgb = std::uint32_t; // 0x00BBGGRR
inline constexpr Rgb kWhite = 0xFFFFFF, kRed = 0x0000FF, kBlack = 0x000000;

// A readable picture with (0, 0) at the top left.
class PixelSource {
public:
    virtual ~PixelSource() = default;
    virtual int width() const = 0;
    virtual int height() const = 0;
    // Fills out with the width() colours of row y.
    virtual void readRow(int y, Rgb* out) const = 0;
};

// A writable picture with (0, 0) at the top left.
class PixelTarget {
public:
    virtual ~PixelTarget() = default;
    virtual void resize(int width, int height) = 0;
    // Sets row y from the width colours in row.
    virtual void writeRow(int y, const Rgb* row) = 0;
};

} // namespace skel
