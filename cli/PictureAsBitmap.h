#pragma once

#include "graphics/TBitmap.h"

#include <QString>

// Reads a picture file as the bitmap the engine skeletonizes. BMP, ICO, EMF
// and WMF go through TPicture's readers, PNG through Qt's; icons and
// metafiles are drawn over white at their own size. Throws Exception with
// the reader's message.
TBitmap LoadAsBitmap(const QString& fileName);
