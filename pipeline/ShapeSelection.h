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

// What tells a grey picture under a selection made for two colours: with
// exact white, the bright pixels (every channel at least 128) that are not
// white against the white ones; with --invert alone, the light grey pixels
// taken as ink against the dark ones. More faint than clear pixels means
// the shapes are likely grey and a threshold would find them.
struct GreyCensus {
    qint64 faint = 0;
    qint64 clear = 0;

    bool LooksGrey() const { return faint > clear; }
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

    // Sets the cells of one grid row from `width` pixels; returns how many
    // are shapes. Under a selection without a threshold of its own, counts
    // the row into `census`.
    qint64 Select(const QRgb* pixels, int width, skel::BitGrid::Word* cells,
                  GreyCensus& census) const;

private:
    std::array<bool, 256> isShape_{};
    bool hasAlpha_;
    // The window's selection needs no grey value: a cheaper test per pixel.
    bool exactWhite_;
    // --invert with the default threshold: every pixel not white is ink.
    bool invertedWhite_;
};
