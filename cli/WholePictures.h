#pragma once

#include "RowResultWriter.h"
#include "ShapeRows.h"

#include <QCoreApplication>
#include <memory>
#include <optional>

// Pictures read or drawn whole go through Qt's image readers and painters,
// and so through Qt's GUI library, which takes longer to load than a small
// picture takes to skeletonize. The program loads it with these functions
// only when a picture first needs them (WholePicturesLoader.cpp); in-process
// callers link them in (WholePictures.cpp).

// The pages of a picture read whole, one at a time.
class WholePages {
public:
    virtual ~WholePages() = default;

    // The shapes of the next page, or nothing after the last. Throws
    // Exception in PictureReader's words.
    virtual std::optional<Shapes> NextPage() = 0;
    // Whether a page follows those read so far.
    virtual bool HasMorePages() const = 0;
    // A writer of `skeleton` drawn whole in `style`, the overlay over the
    // page NextPage gave last.
    virtual ResultWriter DrawnResultWriter(const skel::BinaryGrid& skeleton, ResultStyle style,
                                           const PictureFormat& format) = 0;
};

// The pages of the picture `device` holds from its current position, in any
// format PictureReader knows. Each page's pixels are kept only for an overlay.
std::unique_ptr<WholePages> OpenWholePages(QIODevice& device, const ShapeSelection& selection,
                                           ResultStyle style);

// A writer of `skeleton` drawn whole in `style`, which is not the overlay.
ResultWriter DrawnResultWriter(const skel::BinaryGrid& skeleton, ResultStyle style,
                               const PictureFormat& format);

// The application object whose font database metafiles' text needs. The
// offscreen platform gives fonts without a display.
std::unique_ptr<QCoreApplication> ApplicationForFonts(int& argc, char** argv);

// What the module of whole pictures gives the program that loads it, under
// the name kWholePicturesEntry.
struct WholePicturesEntry {
    decltype(&OpenWholePages) openWholePages;
    decltype(&DrawnResultWriter) drawnResultWriter;
    decltype(&ApplicationForFonts) applicationForFonts;
};
inline constexpr char kWholePicturesEntry[] = "skeletonize_whole_pictures";
