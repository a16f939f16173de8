#pragma once

#include <QImage>
#include <QString>

// Decodes a PNG file into opaque RGB32 pixels; colours are kept exactly, so
// exact white stays exact white. Throws Exception: "Cannot open file %s",
// "PNG image is not valid", or one naming a size too large to hold.
QImage ReadPngFile(const QString& fileName);
