#include "SkeletonizeVolume.h"

#include "GuiPictures.h"
#include "ResultFile.h"
#include "VolumeThinning.h"
#include "core/Exception.h"

#include <QSize>
#include <memory>
#include <vector>

namespace {

QString Refused(const QString& what) {
    return QStringLiteral("%1 is not supported with --volume yet").arg(what);
}

// Every page is looked at before the volume is made, so a stack of the wrong shape fails at
// once instead of after reading most of it. Returns their size.
QSize CheckSlices(PicturePages& pages, const PictureLimits& limits) {
    limits.CheckPages(pages.Count());
    int width = 0;
    int height = 0;
    for (int page = 0; page < pages.Count(); ++page) {
        const std::unique_ptr<PictureRows> rows = pages.Rows(page);
        if (page == 0) {
            width = rows->Width();
            height = rows->Height();
            limits.CheckPixels(width, height);
        } else if (rows->Width() != width || rows->Height() != height) {
            throw Exception(QStringLiteral("page %1 is %2x%3, page 1 was %4x%5: a volume's slices "
                                           "must be one size")
                                .arg(page + 1)
                                .arg(rows->Width())
                                .arg(rows->Height())
                                .arg(width)
                                .arg(height));
        }
    }
    return {width, height};
}

// Otsu's threshold from the grey histogram of every slice, as one picture's from its rows.
int VolumeThreshold(PicturePages& pages, const ShapeSelection& selection) {
    if (!selection.otsu)
        return selection.threshold;
    GreyHistogram histogram{};
    for (int page = 0; page < pages.Count(); ++page) {
        const std::unique_ptr<PictureRows> rows = pages.Rows(page);
        std::vector<QRgb> pixels(static_cast<std::size_t>(rows->Width()));
        for (int i = 0; i < rows->Height(); ++i) {
            rows->ReadRow(pixels.data());
            AddToGreyHistogram(pixels.data(), rows->Width(), rows->HasAlpha(), histogram);
        }
    }
    return OtsuThreshold(histogram);
}

// The shapes of every slice, and how many voxels they cover.
qint64 ReadSlices(PicturePages& pages, const ShapeSelection& selection, skel::BitVolume& volume) {
    const int threshold = VolumeThreshold(pages, selection);
    std::vector<QRgb> pixels(static_cast<std::size_t>(volume.width()));
    GreyCensus census;
    qint64 shapes = 0;
    for (int z = 0; z < volume.depth(); ++z) {
        const std::unique_ptr<PictureRows> rows = pages.Rows(z);
        const RowSelection selected(selection, threshold, rows->HasAlpha());
        for (int i = 0; i < rows->Height(); ++i) {
            const int y = rows->ReadRow(pixels.data());
            shapes += selected.Select(pixels.data(), volume.width(), volume.row(z, y), census);
        }
    }
    return shapes;
}

} // namespace

void CheckVolumeOptions(const SkeletonizeOptions& options, const QString& output) {
    if (options.measure)
        throw UsageError(Refused(QStringLiteral("Measuring (--stats, --branches)")));
    if (options.prune > 0)
        throw UsageError(Refused(QStringLiteral("--prune")));
    if (options.keepPieces)
        throw UsageError(Refused(QStringLiteral("--keep-pieces")));
    if (options.traceLines)
        throw UsageError(Refused(QStringLiteral("--lines")));
    if (options.style == ResultStyle::Overlay)
        throw UsageError(QStringLiteral("a volume's result is red or mask, not overlay"));
    const PictureFormat& format = ResultFormat(output, options.format);
    if (format.id != PictureFormat::Id::Tiff)
        throw UsageError(QStringLiteral("a volume's result is a multi-page TIFF, not %1; name it "
                                        ".tif or give --format tiff")
                             .arg(QString::fromLatin1(format.extensions.front()).toUpper()));
}

void SkeletonizeVolume(QIODevice& device, const QString& input, const QString& output,
                       const SkeletonizeOptions& options, ResultClaims& claims,
                       SkeletonizeResult& result) {
    CheckVolumeOptions(options, output);
    const PictureFormat* format = RecogniseFormat(device.peek(RecognitionBytes));
    if (!format || format->id != PictureFormat::Id::Tiff)
        throw Exception(
            QStringLiteral("--volume takes a multi-page TIFF, its pages the slices; "
                           "this is %1")
                .arg(format ? QStringLiteral("a %1 picture").arg(QLatin1String(format->name))
                            : QStringLiteral("not a picture in a known format")));
    const std::unique_ptr<PicturePages> pages = OpenPicturePages(device, OpenTiffRows);
    if (!pages)
        throw Exception(QStringLiteral("--volume reads a TIFF a row at a time, and a page of this "
                                       "one is stored in a layout that cannot be"));
    if (pages->Count() < 2)
        throw Exception(QStringLiteral("a picture of one page is not a volume: --volume takes a "
                                       "multi-page TIFF, its pages the slices"));
    const QSize slice = CheckSlices(*pages, options.limits);
    if (const QString refusal = claims.Claim(output, input); !refusal.isEmpty())
        throw Exception(refusal);
    skel::BitVolume volume(slice.width(), slice.height(), pages->Count());
    if (ReadSlices(*pages, options.shapes, volume) == 0)
        result.warnings << QStringLiteral("no voxel is a shape; the result is blank. For dark "
                                          "ink on a light background try --invert, for grey "
                                          "slices --threshold otsu");
    result.pixels += qint64(volume.width()) * volume.height() * volume.depth();
    skel::ThinVolume(volume, PictureThreads(options));
    WriteResultFile(output, VolumeResultWriter(volume, options.style));
    result.outputs << output;
}
