/*
 * Reads pictures through PictureReader and makes writers that draw skeletons as overlays or TIFF.
 * ReadPages turns each page into shapes and keeps its pixels when the style is an overlay, so
 * OverlayWriter can draw on them afterwards. The writer functions return closures that touch the
 * device only when called. The TIFF ones also produce their pixels then, row by row, which keeps a
 * whole output image out of memory.
 */
#include "GuiPictures.h"

#include "ImageShapes.h"
#include "ResultImage.h"
#include "graphics/PictureReader.h"
#include "graphics/PictureWriter.h"
#include "graphics/TiffWriter.h"

#include <QGuiApplication>

namespace {

class ReadPages final : public WholePages {
public:
    ReadPages(QIODevice& device, const ShapeSelection& selection, ResultStyle style,
              const PictureLimits& limits)
        : limits_(limits), reader_(device, &limits_), selection_(selection),
          keepPixels_(style == ResultStyle::Overlay) {}

    std::optional<Shapes> NextPage() override {
        QImage page = reader_.ReadPage();
        if (page.isNull())
            return std::nullopt;
        // The shapes must be taken before the move below empties the page. That move also drops
        // the previous page's pixels, so an overlay has to be requested before the next page is
        // read.
        Shapes shapes = SelectShapes(page, selection_);
        pixels_ = keepPixels_ ? std::move(page) : QImage();
        return shapes;
    }

    bool HasMorePages() const override { return reader_.HasMorePages(); }

    ResultWriter OverlayWriter(const skel::BinaryGrid& skeleton,
                               const PictureFormat& format) override {
        // The overlay is drawn here, not when the writer runs, so later pages cannot change it.
        // The format is held by reference and must outlive the writer.
        return [image = DrawOverlay(skeleton, pixels_), &format](QIODevice& device) {
            return WritePicture(image, format, device);
        };
    }

private:
    // Declared before the reader because members are initialized in declaration order and the
    // reader is given this copy's address.
    PictureLimits limits_;
    PictureReader reader_;
    ShapeSelection selection_;
    bool keepPixels_;
    QImage pixels_;
};

} // namespace

std::unique_ptr<WholePages> OpenWholePages(QIODevice& device, const ShapeSelection& selection,
                                           ResultStyle style, const PictureLimits& limits) {
    return std::make_unique<ReadPages>(device, selection, style, limits);
}

std::unique_ptr<PicturePages> OpenTiffRows(QIODevice& device) {
    return OpenTiffPages(device);
}

// The skeleton is captured by reference and must stay alive and unchanged until the writer has
// run; the row callback is copied.
ResultWriter TiffResultWriter(const skel::BinaryGrid& skeleton, ResultStyle style, int dotsPerMetre,
                              const RowsWritten& written) {
    const int width = skeleton.width();
    const int height = skeleton.height();
    if (style == ResultStyle::Red)
        return [width, height, dotsPerMetre, &skeleton, written](QIODevice& device) {
            return WriteTiffRows(width, height, RowPixels::Rgb32, dotsPerMetre, device,
                                 CountedRows<uchar>(
                                     [&skeleton](int y, uchar* row) {
                                         DrawRedRow(skeleton, y, reinterpret_cast<QRgb*>(row));
                                     },
                                     written));
        };
    return [width, height, dotsPerMetre, &skeleton, written](QIODevice& device) {
        return WriteTiffRows(width, height, RowPixels::Mono, dotsPerMetre, device,
                             CountedRows<uchar>(
                                 [&](int y, uchar* row) {
                                     // One bit a cell, rounded up to whole bytes: a width of 10
                                     // gives 17 / 8 = 2.
                                     DrawMaskRow(skeleton, y, row, (qsizetype(width) + 7) / 8);
                                 },
                                 written));
    };
}

ResultWriter TiffRowsWriter(int width, int height, RowPixels pixels, int dotsPerMetre,
                            std::function<void(int y, uchar* row)> fillRow, QByteArray icc) {
    // The closure owns the row function and the profile, but whatever the row function itself
    // refers to must still exist when the writer runs.
    return [=, fillRow = std::move(fillRow), icc = std::move(icc)](QIODevice& device) {
        return WriteTiffRows(width, height, pixels, dotsPerMetre, device, fillRow, icc);
    };
}

ResultWriter VolumeResultWriter(const skel::BitVolume& skeleton, ResultStyle style) {
    const int width = skeleton.width();
    const bool red = style == ResultStyle::Red;
    return [width, red, &skeleton](QIODevice& device) {
        return WriteTiffPages(
            width, skeleton.height(), skeleton.depth(), red ? RowPixels::Rgb32 : RowPixels::Mono,
            kResultDotsPerMetre, device, [&](int z, int y, uchar* row) {
                if (red)
                    DrawRedCells(skeleton.row(z, y), width, reinterpret_cast<QRgb*>(row));
                else
                    DrawMaskCells(skeleton.row(z, y), width, row, (qsizetype(width) + 7) / 8);
            });
    };
}

std::unique_ptr<QCoreApplication> ApplicationForFonts(int& argc, char** argv) {
    // Set before the construction below, which is when Qt chooses its platform; it replaces a
    // value already in the environment.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return std::make_unique<QGuiApplication>(argc, argv);
}
