#pragma once

#include "graphics/BitmapAllocation.h"

#include <QIODevice>
#include <QImage>
#include <QList>
#include <array>

// What the headers of a BMP file say about its pixels.
struct BmpHeader {
    enum class Compression { None, Rle8, Rle4 };

    qint64 width = 0;
    qint64 height = 0;
    bool topDown = false;
    int bitCount = 0;
    Compression compression = Compression::None;
    // Red, green and blue masks of 16- and 32-bit pixels.
    std::array<quint32, 3> masks{};
    QList<QRgb> palette;
    // Where the pixels start and how many bytes of them the file announces
    // (0 when it leaves that to the dimensions).
    qint64 pixelOffset = 0;
    qint64 pixelBytes = 0;
    // The resolution along a row; 0 when the header has none.
    qint64 dotsPerMetre = 0;
};

// Reads the file header, the information header, the masks and the colour
// table. Throws "Stream read error" for a file shorter than what its header
// announces and "Bitmap image is not valid" for one that is no BMP we know.
// `checkSize` throws for dimensions too large for the reader that follows:
// by default, for a bitmap.
BmpHeader ReadBmpHeader(QIODevice& device, void (*checkSize)(qint64 w, qint64 h) = CheckBitmapSize);

// Decodes the pixels the header describes into an RGB32 image.
QImage DecodeBmpPixels(const BmpHeader& header, QIODevice& device);

// Bytes of one stored row: pixels rounded up to a multiple of 4 bytes.
inline qint64 BmpStride(qint64 width, int bitCount) {
    return (width * bitCount + 31) / 32 * 4;
}
