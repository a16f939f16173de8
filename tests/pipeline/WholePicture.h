#pragma once

#include "SkeletonizeFile.h"

#include <QImage>
#include <QString>
#include <gtest/gtest.h>
#include <initializer_list>
#include <string>

// 150 x 70 greys that every threshold splits differently: a ramp across,
// shapes in white and light grey over it, and a corner fully transparent
// where the format keeps alpha.
QImage Greys(QImage::Format format);

// Selections that each pick other pixels of Greys, for comparing the paths.
struct NamedSelection {
    const char* name;
    ShapeSelection shapes;
};
inline constexpr NamedSelection kComparedSelections[] = {
    {"white", {}},
    {"threshold 100", {100, false, false}},
    {"otsu inverted", {255, true, true}},
};

// What page `page` (from 1) of a picture gave before rows were streamed, and
// still gives for the formats read whole: the page read whole, its shapes
// selected, thinned and drawn whole for Qt's writers, to `output`. The
// result's bytes, or the message.
std::string WholePicturePath(const QString& input, const SkeletonizeOptions& options,
                             const QString& output, int page = 1);

// Whether a result file holds the bytes expected of it. When not, says where: the first pixel
// that differs and its place, or the sizes, or the first byte that differs when either is no
// picture (WholePicturePath's message, say). With `pixelsOnly`, files whose pixels agree are the
// same.
testing::AssertionResult SameResult(const std::string& actual, const std::string& expected,
                                    bool pixelsOnly = false);

// The table every streamed reader is held to: skeletonizes `input`, of `pages` pages, with each
// of kComparedSelections, in every style, into each result format of `extensions`, writing in
// `folder`, and expects every page to have the bytes of the whole picture's path; an overlay
// of a picture with a colour profile says it in its own words, so there the pixels, the colour
// space and the text must agree.
void ExpectStreamedAsWhole(const QString& input, int pages, const QString& folder,
                           std::initializer_list<const char*> extensions);
