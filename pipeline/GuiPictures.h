#pragma once

#include "BitVolume.h"
#include "RowResultWriter.h"
#include "ShapeRows.h"
#include "graphics/PictureLimits.h"
#include "graphics/PictureRows.h"
#include "graphics/RowPixels.h"

#include <QCoreApplication>
#include <functional>
#include <memory>
#include <optional>

// Pictures that need Qt's GUI library: those read or drawn whole, through
// Qt's image readers and painters, and TIFF, through libtiff and Qt's pixel
// conversions. These libraries and what they bring take longer to load than
// a small BMP or PNG takes to skeletonize, so the program loads these
// functions from a module only when a picture first needs them
// (GuiPicturesLoader.cpp); in-process callers link them in (GuiPictures.cpp).

// The pages of a picture read whole, one at a time.
class WholePages {
public:
    virtual ~WholePages() = default;

    // The shapes of the next page, or nothing after the last. Throws
    // Exception in PictureReader's words.
    virtual std::optional<Shapes> NextPage() = 0;
    // Whether a page follows those read so far.
    virtual bool HasMorePages() const = 0;
    // A writer of `skeleton` drawn in red over the page NextPage gave last.
    virtual ResultWriter OverlayWriter(const skel::BinaryGrid& skeleton,
                                       const PictureFormat& format) = 0;
};

// The pages of the picture `device` holds from its current position, in any
// format PictureReader knows. Each page's pixels are kept only for an overlay.
// Pages past `limits` are refused before they are decoded.
std::unique_ptr<WholePages> OpenWholePages(QIODevice& device, const ShapeSelection& selection,
                                           ResultStyle style, const PictureLimits& limits);

// OpenTiffPages, for OpenPicturePages.
std::unique_ptr<PicturePages> OpenTiffRows(QIODevice& device);

// A writer of `skeleton` in `style`, red or mask, into TIFF a row at a time, telling `written`
// of each row.
ResultWriter TiffResultWriter(const skel::BinaryGrid& skeleton, ResultStyle style, int dotsPerMetre,
                              const RowsWritten& written);

// A writer of width x height pixels that `fillRow` gives a row at a time, top first, into
// TIFF saying the colour profile `icc` if any (WriteTiffRows).
ResultWriter TiffRowsWriter(int width, int height, RowPixels pixels, int dotsPerMetre,
                            std::function<void(int y, uchar* row)> fillRow, QByteArray icc);

// A writer of `skeleton` in `style`, red or mask, into a multi-page TIFF, one page a slice from
// the front, a row at a time.
ResultWriter VolumeResultWriter(const skel::BitVolume& skeleton, ResultStyle style);

// The application object whose font database metafiles' text needs. The
// offscreen platform gives fonts without a display.
std::unique_ptr<QCoreApplication> ApplicationForFonts(int& argc, char** argv);

// What the module gives the program that loads it, under the name
// kGuiPicturesEntry.
struct GuiPicturesEntry {
    decltype(&OpenWholePages) openWholePages;
    decltype(&OpenTiffRows) openTiffRows;
    decltype(&TiffResultWriter) tiffResultWriter;
    decltype(&TiffRowsWriter) tiffRowsWriter;
    decltype(&VolumeResultWriter) volumeResultWriter;
    decltype(&ApplicationForFonts) applicationForFonts;
};
inline constexpr char kGuiPicturesEntry[] = "skeletonize_gui_pictures";
