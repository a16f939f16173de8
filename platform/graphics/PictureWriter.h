#pragma once

#include "graphics/PictureFormat.h"

#include <QIODevice>
#include <QImage>

// Writes `image` in a writable `format`. RGB32 pictures go to BMP exactly as
// the window saves them; 1-bit pictures stay 1 bit; PNG and TIFF are
// compressed losslessly. Returns false when the device refused data.
bool WritePicture(const QImage& image, const PictureFormat& format, QIODevice& device);

// Writes an RGB32 `image` as an uncompressed 32-bit BMP, as the window saves
// pictures (WriteBmpRows).
bool WriteBmp(const QImage& image, QIODevice& device);
