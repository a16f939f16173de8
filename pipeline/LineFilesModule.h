#pragma once

#include "LineFiles.h"

#include <QtGlobal>

// What the module of lines files (GDAL and its many libraries) gives the program that loads
// it, under the symbol named kLineFilesEntry.
struct LineFilesEntry {
    void (*writeLinesFile)(const QString& path, const std::vector<PictureLines>& pictures);
};
inline constexpr const char kLineFilesEntry[] = "skeletonize_lines";
