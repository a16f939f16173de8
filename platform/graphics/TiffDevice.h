#pragma once

#include <QIODevice>
#include <tiffio.h>

// Opens the TIFF that `device` holds, or is to hold, from its current
// position, for libtiff to read or write in `mode` ("r", "w", "w8" for
// BigTIFF). libtiff's own messages are dropped: callers say what went wrong
// in our words. Returns nullptr where libtiff refuses; TIFFClose ends it.
TIFF* OpenTiff(QIODevice& device, const char* mode);
