#include "SkeletonizeFile.h"

#include "ResultFile.h"
#include "ShapeRows.h"
#include "SkeletonAnalysis.h"
#include "ThinUntilStable.h"
#include "core/Exception.h"
#include "graphics/BmpWriter.h"
#include "graphics/PictureReader.h"
#include "graphics/PictureWriter.h"
#include "graphics/PngWriter.h"
#include "graphics/TiffWriter.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <memory>
#include <new>
#include <utility>

namespace {

// Standard input may be a pipe, and most readers need to seek.
std::unique_ptr<QIODevice> OpenStandardInput() {
    QFile in;
    if (!in.open(stdin, QIODevice::ReadOnly))
        throw Exception(QStringLiteral("Cannot read standard input: %1").arg(in.errorString()));
    auto buffer = std::make_unique<QBuffer>();
    buffer->setData(in.readAll());
    buffer->open(QIODevice::ReadOnly);
    return buffer;
}

std::unique_ptr<QIODevice> OpenInput(const QString& input) {
    if (input == QLatin1String("-"))
        return OpenStandardInput();
    if (QFileInfo(input).isDir())
        throw Exception(QStringLiteral("Is a folder; use -r to skeletonize the pictures in it"));
    auto file = std::make_unique<QFile>(input);
    if (!file->open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("Cannot open file %1: %2").arg(input, file->errorString()));
    return file;
}

QString NoShapeWarning(int page, const SkeletonizeOptions& options) {
    const QString where = page == 1 ? QString() : QStringLiteral("page %1: ").arg(page);
    const QString what =
        options.shapes.invert || options.shapes.otsu || options.shapes.threshold != 255
            ? QStringLiteral("no pixel is a shape")
            : QStringLiteral("no pixel is exactly white");
    return where + what +
           QStringLiteral("; the result is blank. For dark ink on a light "
                          "background try --invert, for grey pictures "
                          "--threshold otsu");
}

// How the tables name a page: the input as given, and the page after the first.
QString PictureName(const QString& input, int page) {
    return page == 1 ? input : QStringLiteral("%1 (page %2)").arg(input).arg(page);
}

// Masks and the window's red results go to BMP, PNG and TIFF straight from
// the grid, a row at a time; overlays are drawn whole for their writers.
std::function<bool(QIODevice&)> ResultWriter(const skel::BinaryGrid& grid, ResultStyle style,
                                             const QImage& source, const PictureFormat& format) {
    const int width = grid.width();
    const int height = grid.height();
    const bool bmp = format.id == PictureFormat::Id::Bmp;
    if (style == ResultStyle::Red && bmp)
        return [width, height, &grid](QIODevice& device) {
            return WriteBmpRows(width, height, device,
                                [&grid](int y, QRgb* row) { DrawRedRow(grid, y, row); });
        };
    if (style == ResultStyle::Mask && bmp)
        return [width, height, &grid](QIODevice& device) {
            // BMP lines are padded to 4 bytes.
            const qsizetype lineBytes = (qsizetype(width) + 31) / 32 * 4;
            return WriteMonoBmpRows(
                width, height, kResultDotsPerMetre, device,
                [&](int y, uchar* row) { DrawMaskRow(grid, y, row, lineBytes); });
        };
    const bool png = format.id == PictureFormat::Id::Png;
    if (style != ResultStyle::Overlay && (png || format.id == PictureFormat::Id::Tiff))
        return [width, height, png, style, &grid](QIODevice& device) {
            const auto writeRows = png ? WritePngRows : WriteTiffRows;
            if (style == ResultStyle::Red)
                return writeRows(width, height, RowPixels::Rgb32, kResultDotsPerMetre, device,
                                 [&grid](int y, uchar* row) {
                                     DrawRedRow(grid, y, reinterpret_cast<QRgb*>(row));
                                 });
            return writeRows(
                width, height, RowPixels::Mono, kResultDotsPerMetre, device,
                [&](int y, uchar* row) { DrawMaskRow(grid, y, row, (qsizetype(width) + 7) / 8); });
        };
    return [image = DrawResult(grid, style, source), &format](QIODevice& device) {
        return WritePicture(image, format, device);
    };
}

// Thins one page's shapes, measures them if asked and writes the result.
void FinishPage(Shapes shapes, const QImage& source, int page, const QString& input,
                const QString& output, const SkeletonizeOptions& options,
                const PictureFormat& format, SkeletonizeResult& result) {
    if (shapes.pixels == 0)
        result.warnings << NoShapeWarning(page, options);
    result.pixels += qint64(shapes.grid.width()) * shapes.grid.height();
    skel::BinaryGrid& grid = shapes.grid;
    skel::ThinUntilStable(grid, options.threads > 0 ? options.threads : skel::HardwareThreads());
    if (options.measure || options.prune > 0) {
        skel::SkeletonAnalysis analysis = skel::AnalyzeSkeleton(grid, options.prune);
        if (options.measure)
            result.analyses.push_back(
                SummarizeGraph(PictureName(input, page), analysis.graph, options.listBranches));
        if (options.prune > 0)
            grid = std::move(analysis.minimal);
    }
    const QString pageOutput = PageOutput(output, page);
    WriteResultFile(pageOutput, ResultWriter(grid, options.style, source, format));
    result.outputs << pageOutput;
}

// Standard output takes one page; true when the pages end there.
bool OnlyFirstPage(const QString& output, bool morePages, SkeletonizeResult& result) {
    if (output != QLatin1String("-"))
        return false;
    if (morePages)
        result.warnings << QStringLiteral("only the first page goes to standard output");
    return true;
}

} // namespace

QString PageOutput(const QString& output, int page) {
    if (page == 1 || output == QLatin1String("-"))
        return output;
    const qsizetype slash = output.lastIndexOf(QLatin1Char('/'));
    qsizetype dot = output.lastIndexOf(QLatin1Char('.'));
    if (dot <= slash + 1)
        dot = output.size();
    return output.left(dot) + QStringLiteral("-p%1").arg(page) + output.mid(dot);
}

SkeletonizeResult SkeletonizeFile(const QString& input, const QString& output,
                                  const SkeletonizeOptions& options) {
    const PictureFormat& format = ResultFormat(output, options.format);
    const std::unique_ptr<QIODevice> device = OpenInput(input);
    SkeletonizeResult result;
    // Only the overlay needs the picture itself; the others need its shapes.
    if (options.style != ResultStyle::Overlay) {
        try {
            if (const std::unique_ptr<PicturePages> pages = OpenPicturePages(*device)) {
                for (int page = 1; page <= pages->Count(); ++page) {
                    FinishPage(ReadShapeRows(*pages, page - 1, options.shapes), {}, page, input,
                               output, options, format, result);
                    if (OnlyFirstPage(output, page < pages->Count(), result))
                        break;
                }
                return result;
            }
        } catch (const std::bad_alloc&) {
            throw Exception(QStringLiteral("Out of memory"));
        }
    }
    PictureReader reader(*device);
    for (int page = 1;; ++page) {
        QImage source = reader.ReadPage();
        if (source.isNull()) {
            if (page == 1)
                throw Exception(QStringLiteral("Picture has no pixels"));
            break;
        }
        try {
            qint64 shapePixels = 0;
            skel::BinaryGrid grid = SelectShapes(source, options.shapes, shapePixels);
            if (options.style != ResultStyle::Overlay)
                source = QImage();
            FinishPage({std::move(grid), shapePixels}, source, page, input, output, options, format,
                       result);
        } catch (const std::bad_alloc&) {
            throw Exception(QStringLiteral("Out of memory"));
        }
        if (OnlyFirstPage(output, reader.HasMorePages(), result))
            break;
    }
    return result;
}
