#pragma once

#include "graphics/RowPixels.h"

#include <QIODevice>
#include <QImage>
#include <functional>

// Writes width x height pixels that `fillRow` gives a row at a time, top
// first, as a Deflate TIFF, so a picture need not be held whole: RGB32 rows
// with the tags Qt's writer gives an RGB32 picture, Mono rows as a 1-bit
// picture with black as 0. Deflate rather than Qt's LZW, because readers
// built on zlib alone (tifffile without its codecs package) refuse LZW. A
// file that could pass 4 GiB is a BigTIFF. Returns false when libtiff or the
// device refused data. With `icc`, the file says that colour profile.
bool WriteTiffRows(int width, int height, RowPixels pixels, int dotsPerMetre, QIODevice& device,
                   const std::function<void(int y, uchar* row)>& fillRow,
                   const QByteArray& icc = {});

// Writes `pages` pages of width x height pixels as WriteTiffRows writes one, each page
// marked as one of several; `fillRow` gives page by page, each a row at a time from the top.
bool WriteTiffPages(int width, int height, int pages, RowPixels pixels, int dotsPerMetre,
                    QIODevice& device,
                    const std::function<void(int page, int y, uchar* row)>& fillRow);

// Whether a TIFF of these rows could pass 4 GiB, the most a classic TIFF holds.
bool NeedsBigTiff(int width, int height, RowPixels pixels);

// Writes a picture as WriteTiffRows writes RGB32 rows, with its colour profile; alpha is dropped.
bool WriteRgbTiff(const QImage& image, QIODevice& device);

// Writes a 1-bit picture as WriteTiffRows writes Mono rows. Qt's TIFF writer
// copies such pictures without clearing the bits past the width of each line
// and writes them out, so the same picture gave different files.
bool WriteMaskTiff(const QImage& mask, QIODevice& device);
