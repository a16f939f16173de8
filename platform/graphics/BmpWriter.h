#pragma once

#include <QIODevice>
#include <QRgb>
#include <functional>

// Throws Exception when a BMP of width x height pixels of `bitCount` bits
// would be larger than its header can say; the writers below check it too.
void CheckBmpSize(int width, int height, int bitCount);

// Writes width x height pixels that `fillRow` gives a row at a time (row y
// as 0xAARRGGBB; the alpha is not written), bottom row first, as an
// uncompressed 32-bit BMP: file header, BITMAPINFOHEADER, no colour table,
// rows bottom-up. A 0x0 picture writes nothing. Returns false when the
// device refused data.
bool WriteBmpRows(int width, int height, QIODevice& device,
                  const std::function<void(int y, QRgb* row)>& fillRow);
// The same file from rows given top first, each written at its place in a seekable `device`.
bool WriteBmpRowsFromTop(int width, int height, QIODevice& device,
                         const std::function<void(int y, QRgb* row)>& fillRow);

// Writes width x height pixels of 1 bit, leftmost in the highest bit, 1 for
// white, that `fillRow` gives a row at a time (its padding to 4 bytes
// zeroed), as a 1-bit BMP with a black and white colour table: the bytes
// Qt's writer gives a Format_Mono picture of those colours.
bool WriteMonoBmpRows(int width, int height, int dotsPerMetre, QIODevice& device,
                      const std::function<void(int y, uchar* row)>& fillRow);
