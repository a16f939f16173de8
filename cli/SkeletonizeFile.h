#pragma once

#include <QString>

// Reads `input`, skeletonizes it as the window does and saves the result to
// `output` as the window's save would, replacing an existing file only once
// the new one is complete. Returns the number of pixels. Throws Exception
// with the message the window would show; nothing is written then.
qint64 SkeletonizeFile(const QString& input, const QString& output);
