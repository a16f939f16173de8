#pragma once

#include "graphics/PictureMetadata.h"
#include "graphics/RowPixels.h"

#include <QIODevice>
#include <QImage>
#include <functional>

// Writes width x height pixels that `fillRow` gives a row at a time, top first, as a PNG of the
// pixels Qt's writer gives the same picture (RGB32, or Format_Mono with a black and white colour
// table), so a picture need not be held whole. The pixels are deflated in bands on up to
// `threads` threads while later rows are filled; the file's bytes do not depend on `threads`.
// With `metadata`, the file says its colours and text again, as an overlay of a picture must.
// Returns false when the device refused data.
bool WritePngRows(int width, int height, RowPixels pixels, int dotsPerMetre, int threads,
                  QIODevice& device, const std::function<void(int y, uchar* row)>& fillRow,
                  const PictureMetadata* metadata = nullptr);
