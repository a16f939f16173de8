#pragma once

#include "ByteWriter.h"

#include <QByteArray>

// BMP files put together from their parts, for the reader's tests.
struct BmpParts {
    QByteArray infoHeader;
    QByteArray masksAndPalette;
    QByteArray pixels;
};

QByteArray InfoHeader(int width, int height, int bitCount, int compression = 0, int colorsUsed = 0,
                      int headerSize = 40);
QByteArray CoreHeader(int width, int height, int bitCount);
// Prepends the 14-byte file header pointing at the pixels.
QByteArray BuildBmp(const BmpParts& parts);
