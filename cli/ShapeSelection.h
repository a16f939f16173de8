#pragma once

#include "BinaryGrid.h"

#include <QRgb>
#include <array>

// Which pixels of a picture are the shapes to thin.
struct ShapeSelection {
    // A pixel is selected where its grey value (qGray) is at least this; at
    // 255 only exact white is, as in the window.
    int threshold = 255;
    // Take the threshold from Otsu's method on the picture's grey histogram.
    bool otsu = false;
    // The shapes are the pixels the threshold leaves out: dark ink on paper.
    bool invert = false;
};

// How many opaque pixels have each grey value.
using GreyHistogram = std::array<qint64, 256>;

// Counts the opaque pixels of one RGB32 (or, with `hasAlpha`, ARGB32) row.
void AddToGreyHistogram(const QRgb* pixels, int width, bool hasAlpha, GreyHistogram& histogram);

// The grey value from which Otsu's method counts a pixel as foreground.
int OtsuThreshold(const GreyHistogram& histogram);

// The selection with its threshold settled, applied a row at a time. A fully
// transparent pixel of a row with alpha is background whatever the selection.
class RowSelection {
public:
    RowSelection(const ShapeSelection& selection, int threshold, bool hasAlpha);

    // Sets the cells of one grid row from `width` pixels; returns how many are shapes.
    qint64 Select(const QRgb* pixels, int width, skel::BitGrid::Word* cells) const;

private:
    std::array<bool, 256> isShape_{};
    bool hasAlpha_;
    // The window's selection needs no grey value: a cheaper test per pixel.
    bool exactWhite_;
};
