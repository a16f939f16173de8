#pragma once

#include "graphics/PictureFormat.h"
#include "graphics/PictureLimits.h"

#include <QIODevice>
#include <QImage>
#include <QImageReader>
#include <memory>

// Reads the pages of a picture in any format we know, recognised from the
// content. Bitmaps come exactly as the window reads them; icons and
// metafiles drawn over white at their own size. Formats with transparency
// give ARGB32 pixels, the others RGB32. Errors throw Exception in our words:
// "File is empty", "Not a picture in a known format", "PNG image is not
// valid", or one naming a size too large to hold.
class PictureReader {
public:
    // `device` must be open, seekable and outlive the reader. With
    // `limits`, a page past them is refused before its pixels are decoded.
    explicit PictureReader(QIODevice& device, const PictureLimits* limits = nullptr);
    ~PictureReader();

    const PictureFormat& Format() const { return *format_; }
    // The next page, or a null image after the last.
    QImage ReadPage();
    // Whether a page follows those read so far.
    bool HasMorePages() const { return pagesRead_ < pageCount_; }

private:
    QImage ReadWithQt();
    QImage ReadOnce();

    void CheckLimits(qint64 width, qint64 height) const;

    QIODevice& device_;
    const PictureLimits* limits_;
    const PictureFormat* format_ = nullptr;
    std::unique_ptr<QImageReader> qtReader_;
    int pagesRead_ = 0;
    int pageCount_ = 1;
};
