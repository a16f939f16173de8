#pragma once

#include "graphics/PictureFormat.h"

#include <QIODevice>
#include <QString>

// How a picture file falls short of what its own structure promises, in the
// user's words ("JPEG image is truncated: the file ends at byte 6144
// without its end marker"), or an empty string when it is whole or its
// format gives no way to tell. Several decoders keep what they could read
// of a cut file and say nothing, or only warn: a grey band, a lost page.
// `device` must be seekable; its position is kept.
QString Truncation(const PictureFormat& format, QIODevice& device);
