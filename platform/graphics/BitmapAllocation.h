#pragma once

#include <QImage>

// A white RGB32 image of w x h. Sizes that are negative, too large to
// address or that the allocator refuses throw Exception, so a corrupt file
// or a runaway size never aborts the program.
QImage AllocateWhiteBitmap(qint64 w, qint64 h);
// The same with the pixels left as the allocator gives them, for callers
// that write every pixel anyway.
QImage AllocateBitmap(qint64 w, qint64 h);

// Throws Exception when an image of w x h would be too large to hold.
void CheckBitmapSize(qint64 w, qint64 h);
