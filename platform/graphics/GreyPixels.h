#pragma once

#include <QImage>
#include <cstddef>

// `count` bytes of grey as the opaque RGB32 pixels Qt's readers make of them.
void GreyToRgb32(const uchar* grey, QRgb* pixels, std::size_t count);
