#pragma once

#include <QStringList>

// The filter list of the picture dialogs, "All" first.
QStringList PictureFilters();

// The patterns of one filter entry: "Bitmaps (*.bmp)" gives "*.bmp". Entries
// list their patterns separated by semicolons, which Qt's dialog would take
// as one pattern.
QStringList PicturePatterns(const QString& filter);
