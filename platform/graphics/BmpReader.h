#pragma once

#include <QImage>
#include <QString>

// Decodes a BMP file into opaque RGB32 pixels, streaming the rows from disk
// so that pictures of gigabytes need no second copy. An empty file gives a
// null image. Throws Exception with the message the user sees: "Cannot open
// file %s", "Stream read error", "Bitmap image is not valid", or one naming
// a size too large to hold.
QImage ReadBmpFile(const QString& fileName);
