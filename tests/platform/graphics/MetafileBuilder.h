#pragma once

#include <QByteArray>

// Small metafiles that draw a black rectangle on a white page.
// 100 x 50 pixels; the rectangle spans (10, 10) to (90, 40).
QByteArray EnhancedMetafile();
// 96 x 48 pixels (one inch by half an inch); the rectangle spans about
// (7, 7) to (87, 40). Without the placeable header it carries no size but
// its window extent, 1440 x 720.
QByteArray WindowsMetafile(bool placeable);
