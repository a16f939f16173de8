#pragma once

#include <QIODevice>
#include <QImage>

// Writes an uncompressed 32-bit BMP: file header, BITMAPINFOHEADER, no
// colour table, rows bottom-up. A 0x0 image writes nothing. Returns false
// when the device refused data.
bool WriteBmp(const QImage& image, QIODevice& device);
