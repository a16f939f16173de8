/*
 * Turns a stack of equally sized pictures into one bit volume, thins it and writes the skeleton as
 * a multi-page TIFF. The stack comes either from the pages of one TIFF or from a folder of
 * numbered files, and both are presented as PicturePages so that SkeletonizeSlices can treat them
 * alike. Slices are opened again for each pass: one for the sizes, one for the histogram when
 * Otsu's threshold is wanted, and one that fills the volume. The size check has to come first,
 * because the later passes rely on its result for their buffers and for the volume's dimensions.
 */
#include "SkeletonizeVolume.h"

#include "GuiPictures.h"
#include "ResultFile.h"
#include "VolumeSkeletonAnalysis.h"
#include "VolumeSpacing.h"
#include "VolumeThinning.h"
#include "core/Exception.h"
#include "graphics/PictureFormat.h"

#include <QDir>
#include <QFile>
#include <QSize>
#include <algorithm>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace {

QString Refused(const QString& what) {
    return QStringLiteral("%1 is not supported with --volume yet").arg(what);
}

// Reads, thins, prunes and measures the volume whose slices `pages` holds, and writes it.
template <class Describe>
void SkeletonizeSlices(PicturePages& pages, Describe describe, const QString& input,
                       const QString& output, const SkeletonizeOptions& options,
                       ResultClaims& claims, SkeletonizeResult& result);

// A slice read from a file of its own, kept open while it is read.
class SliceRows final : public PictureRows {
public:
    // Opens the file, requires exactly one page in it, and hands the file, its pages and their
    // rows to one object, so the caller has a single thing to keep alive.
    static std::unique_ptr<PictureRows> Open(const QString& path) {
        auto file = std::make_unique<QFile>(path);
        if (!file->open(QIODevice::ReadOnly))
            throw Exception(
                QStringLiteral("Cannot open slice %1: %2").arg(path, file->errorString()),
                Exception::Kind::File);
        std::unique_ptr<PicturePages> pages = OpenPicturePages(*file, OpenTiffRows);
        if (!pages)
            throw Exception(QStringLiteral("slice %1 cannot be read a row at a time; a volume's "
                                           "slices are PNG, BMP, JPEG or TIFF pictures")
                                .arg(path));
        if (pages->Count() != 1)
            throw Exception(QStringLiteral("slice %1 has %2 pages; a folder's slices have one "
                                           "each")
                                .arg(path)
                                .arg(pages->Count()));
        std::unique_ptr<PictureRows> rows = pages->Rows(0);
        // The constructor is private, which std::make_unique cannot reach, hence the plain new.
        return std::unique_ptr<PictureRows>(
            new SliceRows(std::move(file), std::move(pages), std::move(rows)));
    }

    int ReadRow(QRgb* pixels) override { return rows_->ReadRow(pixels); }

private:
    // The base class is initialised first, so it reads the sizes through `rows` before that
    // pointer is moved into rows_. In the body `rows` is already null, and only rows_ may be used.
    SliceRows(std::unique_ptr<QFile> file, std::unique_ptr<PicturePages> pages,
              std::unique_ptr<PictureRows> rows)
        : PictureRows(rows->Width(), rows->Height(), rows->HasAlpha()), file_(std::move(file)),
          pages_(std::move(pages)), rows_(std::move(rows)) {
        SetStatedScale(rows_->StatedScale());
    }

    // The order of these three matters: members are destroyed in reverse, so the rows go before
    // the pages they came from, and the pages before the file they were opened on.
    std::unique_ptr<QFile> file_;
    std::unique_ptr<PicturePages> pages_;
    std::unique_ptr<PictureRows> rows_;
};

// The pictures of a folder, the slices in the order of the numbers in their names.
class SliceFolder final : public PicturePages {
public:
    explicit SliceFolder(const QString& folder) {
        const QDir dir(folder);
        // Keyed by number, so slice 10 follows slice 2 even though "s10.png" sorts before "s2.png"
        // by name.
        std::map<qulonglong, QString> numbered;
        for (const QString& name : dir.entryList(QDir::Files, QDir::Name)) {
            const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
            // Skips names without a dot (-1), names that start with their only dot (0), and
            // extensions of no known picture format, so other files may lie in the folder.
            if (dot <= 0 || !FormatForExtension(QStringView(name).mid(dot + 1)))
                continue;
            // The last run of digits before the extension numbers the slice.
            qsizetype end = dot;
            // Steps back over what follows the digits, then over the digits themselves:
            // "scan12_v3.png" is slice 3, and "slice007a.tif" is slice 7.
            while (end > 0 && !name[end - 1].isDigit())
                --end;
            qsizetype start = end;
            while (start > 0 && name[start - 1].isDigit())
                --start;
            bool number = false;
            const qulonglong slice = name.mid(start, end - start).toULongLong(&number);
            // Conversion fails for an empty run of digits and also for one too large for 64 bits.
            if (!number)
                throw Exception(QStringLiteral("%1 has no number in its name: a volume's slices "
                                               "are numbered pictures")
                                    .arg(dir.filePath(name)));
            // emplace leaves an existing entry alone, so on a clash `at` is the earlier file and
            // the message can name both. Leading zeros do not tell slices apart: "a1.png" and
            // "a01.png" are both slice 1.
            const auto [at, added] = numbered.emplace(slice, dir.filePath(name));
            if (!added)
                throw Exception(QStringLiteral("%1 and %2 are both slice %3")
                                    .arg(at->second, dir.filePath(name))
                                    .arg(slice));
        }
        // The map is walked in rising order and the numbers are then dropped, so gaps close up:
        // files 1, 2 and 5 become slices 0, 1 and 2.
        for (auto& [number, path] : numbered)
            paths_.push_back(std::move(path));
        if (paths_.size() < 2)
            throw Exception(QStringLiteral("a volume needs two slices or more, and %1 holds %2 "
                                           "picture%3")
                                .arg(folder)
                                .arg(paths_.size())
                                .arg(paths_.size() == 1 ? QString() : QStringLiteral("s")));
    }

    int Count() const override { return static_cast<int>(paths_.size()); }

    // Each call opens the slice's file afresh and the returned rows own it, so a long stack does
    // not hold all its files open at once.
    std::unique_ptr<PictureRows> Rows(int index) override {
        return SliceRows::Open(paths_[static_cast<std::size_t>(index)]);
    }

    const QString& Name(int index) const { return paths_[static_cast<std::size_t>(index)]; }

private:
    std::vector<QString> paths_;
};

// Every page is looked at before the volume is made, so a stack of the wrong shape fails at
// once instead of after reading most of it. Returns their size.
template <class Describe>
QSize CheckSlices(PicturePages& pages, const PictureLimits& limits, Describe describe) {
    limits.CheckPages(pages.Count());
    int width = 0;
    int height = 0;
    for (int page = 0; page < pages.Count(); ++page) {
        const std::unique_ptr<PictureRows> rows = pages.Rows(page);
        if (page == 0) {
            width = rows->Width();
            height = rows->Height();
            // Checking the first page's size is enough, since every later page must match it.
            limits.CheckPixels(width, height);
        } else if (rows->Width() != width || rows->Height() != height) {
            throw Exception(QStringLiteral("%1 is %2x%3, %4 was %5x%6: a volume's slices "
                                           "must be one size")
                                .arg(describe(page))
                                .arg(rows->Width())
                                .arg(rows->Height())
                                .arg(describe(0))
                                .arg(width)
                                .arg(height));
        }
    }
    return {width, height};
}

// Otsu's threshold from the grey histogram of every slice, as one picture's from its rows.
int VolumeThreshold(PicturePages& pages, const ShapeSelection& selection) {
    // A fixed threshold needs no extra pass over the slices.
    if (!selection.otsu)
        return selection.threshold;
    // One histogram gathers all slices, so a single threshold serves the whole volume and the same
    // grey is judged alike in each slice.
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
    // One buffer serves all slices, which holds only because CheckSlices has found them equally
    // wide.
    std::vector<QRgb> pixels(static_cast<std::size_t>(volume.width()));
    GreyCensus census;
    qint64 shapes = 0;
    for (int z = 0; z < volume.depth(); ++z) {
        const std::unique_ptr<PictureRows> rows = pages.Rows(z);
        const RowSelection selected(selection, threshold, rows->HasAlpha());
        for (int i = 0; i < rows->Height(); ++i) {
            // ReadRow tells which row it delivered. The bits go to that row rather than to row
            // `i`, so the volume is right even if rows arrive in another order, such as bottom to
            // top.
            const int y = rows->ReadRow(pixels.data());
            shapes += selected.Select(pixels.data(), volume.width(), volume.row(z, y), census);
        }
    }
    return shapes;
}

} // namespace

void CheckVolumeOptions(const SkeletonizeOptions& options, const QString& output) {
    if (options.keepPieces)
        throw UsageError(Refused(QStringLiteral("--keep-pieces")));
    if (options.traceLines)
        throw UsageError(Refused(QStringLiteral("--lines")));
    if (options.style == ResultStyle::Overlay)
        throw UsageError(QStringLiteral("a volume's result is red or mask, not overlay"));
    // The format is settled by --format or the output's extension together, so a name without a
    // format's extension is refused here too unless --format gives TIFF.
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
    // peek leaves the bytes in the device, so OpenPicturePages below still reads from the start.
    const PictureFormat* format = RecogniseFormat(device.peek(RecognitionBytes));
    if (!format || format->id != PictureFormat::Id::Tiff)
        throw Exception(
            QStringLiteral("--volume takes a multi-page TIFF, its pages the slices, or with -r a "
                           "folder of numbered slices; this is %1")
                .arg(format ? QStringLiteral("a %1 picture").arg(QLatin1String(format->name))
                            : QStringLiteral("not a picture in a known format")));
    const std::unique_ptr<PicturePages> pages = OpenPicturePages(device, OpenTiffRows);
    if (!pages)
        throw Exception(QStringLiteral("--volume reads a TIFF a row at a time, and a page of this "
                                       "one is stored in a layout that cannot be"));
    if (pages->Count() < 2)
        throw Exception(QStringLiteral("a picture of one page is not a volume: --volume takes a "
                                       "multi-page TIFF, its pages the slices, or with -r a "
                                       "folder of numbered slices"));
    // Pages count from 0 inside and from 1 in messages, so index 0 is reported as "page 1".
    SkeletonizeSlices(
        *pages, [](int page) { return QStringLiteral("page %1").arg(page + 1); }, input, output,
        options, claims, result);
}

void SkeletonizeSliceFolder(const QString& folder, const QString& output,
                            const SkeletonizeOptions& options, ResultClaims& claims,
                            SkeletonizeResult& result) {
    CheckVolumeOptions(options, output);
    SliceFolder slices(folder);
    // The lambda refers to `slices`, which outlives the call, and lets messages name the slice's
    // file instead of a page number.
    SkeletonizeSlices(
        slices, [&](int slice) { return slices.Name(slice); }, folder, output, options, claims,
        result);
}

namespace {

template <class Describe>
void SkeletonizeSlices(PicturePages& pages, Describe describe, const QString& input,
                       const QString& output, const SkeletonizeOptions& options,
                       ResultClaims& claims, SkeletonizeResult& result) {
    const QSize slice = CheckSlices(pages, options.limits, describe);
    // An empty answer means the claim is granted. Asking after the size check keeps a misshapen
    // stack from claiming the output, and asking before the pixels are read makes a refusal cheap.
    if (const QString refusal = claims.Claim(output, input); !refusal.isEmpty())
        throw Exception(refusal);
    // A spacing in the options wins. Otherwise the first slice is opened once more just for its
    // scale; the other slices' scales are not consulted.
    const skel::VoxelSpacing spacing =
        options.spacing ? *options.spacing : StatedSpacing(pages.Rows(0)->StatedScale());
    skel::BitVolume volume(slice.width(), slice.height(), pages.Count());
    // This call also fills the volume. Finding no shape is only a warning: the blank volume still
    // goes through the remaining steps and is written.
    if (ReadSlices(pages, options.shapes, volume) == 0)
        result.warnings << QStringLiteral("no voxel is a shape; the result is blank. For dark "
                                          "ink on a light background try --invert, for grey "
                                          "slices --threshold otsu");
    // The cast comes first so that the whole product is 64-bit: 2048 x 2048 x 1024 voxels are
    // 4,294,967,296, more than 32 bits hold.
    result.pixels += qint64(volume.width()) * volume.height() * volume.depth();
    // Thins in place. No count of pictures is passed, so the volume counts as the only one running
    // and gets every core unless the options set a number.
    skel::ThinVolume(volume, PictureThreads(options));
    // Without pruning or measuring, the analysis is skipped and the thinned volume is written as
    // it is.
    if (options.prune > 0 || options.measure) {
        skel::VolumeSkeletonAnalysis analysis =
            skel::AnalyzeVolumeSkeleton(volume, spacing, options.prune);
        if (options.measure)
            result.analyses.push_back(SummarizeGraph(input, analysis.graph, options.listBranches));
        // The analysed skeleton replaces the thinned one, also when only measuring, so the file
        // shows the skeleton the figures were taken with.
        volume = std::move(analysis.skeleton);
    }
    WriteResultFile(output, VolumeResultWriter(volume, options.style));
    // Reached only once the write has returned without throwing, so a failed volume is not listed
    // among the outputs.
    result.outputs << output;
}

} // namespace
