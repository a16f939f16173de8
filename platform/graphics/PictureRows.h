#pragma once

#include "graphics/PictureMetadata.h"

#include <QByteArray>
#include <QIODevice>
#include <QImage>
#include <memory>
#include <utility>

// A picture read a row at a time, in the order its file keeps them, so that
// it is never held whole. Rows are RGB32, or ARGB32 where the picture has
// transparency; their pixels are those PictureReader gives for the same file.
class PictureRows {
public:
    PictureRows(int width, int height, bool hasAlpha)
        : width_(width), height_(height), hasAlpha_(hasAlpha) {}
    virtual ~PictureRows() = default;
    PictureRows(const PictureRows&) = delete;
    PictureRows& operator=(const PictureRows&) = delete;

    int Width() const { return width_; }
    int Height() const { return height_; }
    bool HasAlpha() const { return hasAlpha_; }
    // The resolution the file states, in dots a metre along a row; 0 when it states none.
    int DotsPerMetre() const { return dotsPerMetre_; }
    void SetDotsPerMetre(double dots) {
        dotsPerMetre_ = dots > 0 && dots < 1e7 ? static_cast<int>(dots + 0.5) : 0;
    }
    // What the file says of its colours and in words, as far as it is known before the rows.
    const PictureMetadata& Metadata() const { return metadata_; }
    void SetMetadata(PictureMetadata metadata) { metadata_ = std::move(metadata); }
    // Whether rows come top first; most BMPs keep them bottom first.
    bool FromTop() const { return fromTop_; }
    // Before the first row is read: makes the rows come top first where the file lets them be
    // read out of its order; false, changing nothing, where it does not.
    virtual bool ReadFromTop() { return fromTop_; }

    // What a TIFF page states of its scale, for a volume's voxel size: XResolution and
    // YResolution in pixels a unit, TIFF's ResolutionUnit (1 none, 2 inch, 3 centimetre) and
    // the ImageDescription; 0 and empty where it states none.
    struct Scale {
        double x = 0;
        double y = 0;
        int unit = 0;
        QByteArray description;
    };
    const Scale& StatedScale() const { return scale_; }
    void SetStatedScale(Scale scale) { scale_ = std::move(scale); }

    // Fills `pixels` (Width() of them) with the next row and returns its y,
    // counted from the top. Throws Exception in PictureReader's words.
    virtual int ReadRow(QRgb* pixels) = 0;

protected:
    void SetFromBottom() { fromTop_ = false; }

private:
    int width_;
    int height_;
    bool hasAlpha_;
    int dotsPerMetre_ = 0;
    Scale scale_;
    PictureMetadata metadata_;
    bool fromTop_ = true;
};

// The pages of a picture, each read a row at a time: one for PNG and BMP,
// every page of a TIFF, as PictureReader gives them.
class PicturePages {
public:
    virtual ~PicturePages() = default;

    virtual int Count() const = 0;
    // Page `index` (from 0), from its top row, as often as needed. Rows read
    // the pages' device: those opened before are done with, and all are
    // done with before the pages.
    virtual std::unique_ptr<PictureRows> Rows(int index) = 0;
};

// The rows of a PNG, BMP or JPEG, or pages of a TIFF, that `device` holds, or
// nullptr for a picture read only whole: interlaced PNG, compressed BMP,
// TIFFs with a page in a layout listed in TiffRows.cpp, and anything
// PictureReader should name the fault of (an empty or unknown file).
std::unique_ptr<PictureRows> OpenPngRows(QIODevice& device);
std::unique_ptr<PictureRows> OpenBmpRows(QIODevice& device);
// A JPEG's rows, or nullptr for one read only whole: CMYK, and a camera's picture stored
// turned (EXIF orientation other than 1).
std::unique_ptr<PictureRows> OpenJpegRows(QIODevice& device);
std::unique_ptr<PicturePages> OpenTiffPages(QIODevice& device);

// The pages of the picture `device` holds from its current position, as
// above, or nullptr, with the device where it was, for other formats too.
// TIFF's rows are converted by Qt's GUI library, which a program may load
// only when a TIFF comes: it passes its own way to them as `openTiff`.
// Throws Exception in PictureReader's words; sizes are limited only by what
// a row index can count.
using PagesOpener = std::unique_ptr<PicturePages> (*)(QIODevice& device);
std::unique_ptr<PicturePages> OpenPicturePages(QIODevice& device,
                                               PagesOpener openTiff = OpenTiffPages);

// Throws Exception when rows of w x h pixels cannot be counted in an int.
void CheckRowsSize(qint64 w, qint64 h);
