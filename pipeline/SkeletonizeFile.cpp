#include "SkeletonizeFile.h"

#include "GuiPictures.h"
#include "OverlayRows.h"
#include "PieceKeeping.h"
#include "ResultClaims.h"
#include "ResultFile.h"
#include "RowResultWriter.h"
#include "ShapeRows.h"
#include "SkeletonAnalysis.h"
#include "SkeletonizeVolume.h"
#include "ThinUntilStable.h"
#include "core/Exception.h"
#include "graphics/FileIo.h"
#include "graphics/PictureCompleteness.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <future>
#include <malloc.h>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

// Standard input may be a pipe, and most readers need to seek. It is kept
// whole only once its first bytes show a picture: an endless stream of
// anything else is refused at once, not when memory runs out.
std::unique_ptr<QIODevice> OpenStandardInput() {
    QFile in;
    if (!in.open(stdin, QIODevice::ReadOnly))
        throw Exception(QStringLiteral("Cannot read standard input: %1").arg(in.errorString()),
                        Exception::Kind::File);
    QByteArray bytes;
    // A pipe may give fewer bytes than asked for, so reading goes on until there are enough to
    // recognise a format or nothing more comes.
    while (bytes.size() < RecognitionBytes) {
        const QByteArray more = in.read(RecognitionBytes - bytes.size());
        if (more.isEmpty())
            break;
        bytes += more;
    }
    if (!bytes.isEmpty() && !RecogniseFormat(bytes))
        throw Exception(QStringLiteral("Not a picture in a known format"));
    // Added to the bytes already taken, which a pipe cannot give again. Empty input gets this far
    // too and becomes an empty buffer.
    bytes += in.readAll();
    auto buffer = std::make_unique<QBuffer>();
    buffer->setData(bytes);
    buffer->open(QIODevice::ReadOnly);
    return buffer;
}

std::unique_ptr<QIODevice> OpenInput(const QString& input) {
    if (input == QLatin1String("-"))
        return OpenStandardInput();
    // By its bytes: a name that is not UTF-8 opens too.
    const int fd = open(EncodeFileName(input).constData(), O_RDONLY | O_CLOEXEC);
    struct stat status {};
    if (fd < 0 || fstat(fd, &status) != 0) {
        // Kept before close, which may set errno itself.
        const int error = errno;
        if (fd >= 0)
            close(fd);
        throw Exception(Exception::Kind::File, QStringLiteral("Cannot open file %1").arg(input),
                        error);
    }
    // Opening a folder for reading succeeds, so it has to be told apart here.
    if (S_ISDIR(status.st_mode)) {
        close(fd);
        throw Exception(QStringLiteral("Is a folder; use -r to skeletonize the pictures in it"),
                        Exception::Kind::File);
    }
    // From here on the QFile owns the descriptor and closes it with itself.
    auto file = std::make_unique<QFile>();
    file->open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle);
    return file;
}

// A cut file fails unless the caller keeps what can be read, with a warning.
void CheckWhole(QIODevice& device, const PictureLimits& limits, SkeletonizeResult& result) {
    // Peeking leaves the position where it was for the reader that follows. Bytes of no known
    // format count as not truncated, so this check lets them through.
    const PictureFormat* format = RecogniseFormat(device.peek(RecognitionBytes));
    const QString truncation = format ? Truncation(*format, device) : QString();
    if (truncation.isEmpty())
        return;
    if (!limits.allowTruncated)
        throw Exception(QStringLiteral("%1; %2 keeps what can be read")
                            .arg(truncation, limits.truncatedSetting));
    result.warnings << truncation + QStringLiteral("; kept what could be read");
}

// The words "exactly white" fit only the default selection, threshold 255 without Otsu or
// inversion; any other gets the general phrase. Page 1 is not numbered, as the picture may have no
// other.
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

QString ErasedPiecesWarning(int page, std::int64_t erased) {
    const QString where = page == 1 ? QString() : QStringLiteral("page %1: ").arg(page);
    return where +
           QStringLiteral("%1 %2 erased entirely by the thinning and left out of the figures; "
                          "--keep-pieces keeps a cell of each")
               .arg(erased)
               .arg(erased == 1 ? QStringLiteral("piece was") : QStringLiteral("pieces were"));
}

// How the tables name a page: the input as given, and the page after the first.
QString PictureName(const QString& input, int page) {
    return page == 1 ? input : QStringLiteral("%1 (page %2)").arg(input).arg(page);
}

// Draws an overlay's result from the skeleton: over the picture read again a row at a time,
// or over the page a picture read whole gave last.
using OverlayWriter =
    std::function<ResultWriter(const skel::BinaryGrid& skeleton, const RowsWritten& written)>;

// Red and mask results go straight from the grid a row at a time.
ResultWriter PageResultWriter(const skel::BinaryGrid& grid, ResultStyle style,
                              const PictureFormat& format, const OverlayWriter& overlay,
                              int dotsPerMetre, int threads, const RowsWritten& written) {
    // Overlays come first because their writer was given the format when it was made. TIFF has a
    // writer of its own, which leaves BMP and PNG to RowResultWriter.
    if (style == ResultStyle::Overlay)
        return overlay(grid, written);
    if (format.id == PictureFormat::Id::Tiff)
        return TiffResultWriter(grid, style, ResultDotsPerMetre(dotsPerMetre), written);
    return RowResultWriter(grid, style, format, ResultDotsPerMetre(dotsPerMetre), threads, written);
}

// Tells `progress`, when someone watches, where page `page` stands.
void Tell(const ProgressSink& progress, int page, PageProgress::Phase phase, std::int64_t done,
          std::int64_t total) {
    if (progress)
        progress({page, phase, done, total});
}

// Said once a picture: its pages are usually alike.
void WarnIfGrey(const GreyCensus& census, const SkeletonizeOptions& options,
                SkeletonizeResult& result, bool& warned) {
    // Without a single white pixel, the warning of a blank result says it.
    if (warned || !census.LooksGrey() || (!options.shapes.invert && census.clear == 0))
        return;
    warned = true;
    // Without inversion these are the bright pixels, with it the ones taken as ink. With 900 faint
    // and 100 clear, the messages say "only 100 of 1000 bright pixels" or "900 of the 1000 pixels
    // taken as ink".
    const qint64 bright = census.faint + census.clear;
    result.warnings
        << (options.shapes.invert
                ? QStringLiteral("%1 of the %2 pixels taken as ink are light grey, so the paper "
                                 "is likely not white and its grain would be thinned too; "
                                 "--threshold otsu separates ink from paper")
                      .arg(census.faint)
                      .arg(bright)
                : QStringLiteral("only %1 of %2 bright pixels are exactly white, so the shapes "
                                 "are likely grey and would thin to fragments; --threshold otsu "
                                 "selects them by brightness")
                      .arg(census.clear)
                      .arg(bright));
}

// The engine refuses a skeleton of more cells than its graph can number.
template <typename Analysis> auto Refusing(Analysis analyze) {
    // Only the length error is put into an Exception; others, such as bad_alloc, go on to the
    // caller's handlers.
    try {
        return analyze();
    } catch (const std::length_error& e) {
        throw Exception(QString::fromLocal8Bit(e.what()));
    }
}

// Whether a skeleton holds more than one cell in kDenseShare of the picture: by then, with
// junctions everywhere, measuring it takes longer than writing the result.
bool IsDense(const skel::BinaryGrid& skeleton) {
    constexpr std::int64_t kDenseShare = 32;
    std::int64_t cells = 0;
    for (int y = 0; y < skeleton.height(); ++y)
        for (int w = 0; w < skeleton.wordsPerRow(); ++w)
            cells += skel::CountCells(skeleton.row(y)[w]);
    return cells * kDenseShare > std::int64_t{skeleton.width()} * skeleton.height();
}

// Thins one page's shapes, measures them if asked and writes the result.
void FinishPage(Shapes shapes, int page, const QString& input, const QString& output,
                const SkeletonizeOptions& options, const PictureFormat& format,
                const OverlayWriter& overlay, ResultClaims& claims, SkeletonizeResult& result,
                bool& warnedGrey, const ProgressSink& progress) {
    WarnIfGrey(shapes.census, options, result, warnedGrey);
    const QString pageOutput = PageOutput(output, page);
    if (const QString refusal = claims.Claim(pageOutput, input); !refusal.isEmpty())
        throw Exception(page == 1 ? refusal : QStringLiteral("page %1: %2").arg(page).arg(refusal));
    CheckResultSize(format, options.style, shapes.grid.width(), shapes.grid.height());
    if (shapes.pixels == 0)
        result.warnings << NoShapeWarning(page, options);
    result.pixels += qint64(shapes.grid.width()) * shapes.grid.height();
    skel::BinaryGrid& grid = shapes.grid;
    const bool analyzing = options.measure || options.prune > 0 || options.traceLines;
    // The pieces are looked for only where someone keeps or counts them.
    std::optional<skel::BinaryGrid> before =
        options.keepPieces || analyzing ? std::optional(grid) : std::nullopt;
    using Phase = PageProgress::Phase;
    skel::PassReport onPass;
    if (progress)
        onPass = [&](int pass, std::int64_t) { Tell(progress, page, Phase::Thinning, pass, 0); };
    skel::ThinUntilStable(grid, PictureThreads(options), onPass);
    std::int64_t erased = 0;
    if (options.keepPieces)
        erased = skel::KeepVanishedPieces(*before, grid);
    else if (analyzing && (erased = skel::CountVanishedPieces(*before, grid)) > 0)
        result.warnings << ErasedPiecesWarning(page, erased);
    before.reset();
    const auto analyze = [&] {
        // Only lines follow the branches' cells.
        std::optional<skel::MeasuredGraph> measured;
        if (options.traceLines) {
            skel::SkeletonAnalysis analysis =
                Refusing([&] { return skel::AnalyzeSkeleton(grid, options.prune); });
            result.lines.push_back(TraceLines(PictureName(input, page), input, grid.width(),
                                              grid.height(), analysis.graph, options.lineShape));
            if (options.measure)
                measured = skel::MeasuredGraphOf(std::move(analysis.graph));
            if (options.prune > 0)
                grid = std::move(analysis.minimal);
        } else {
            skel::SkeletonMeasurement measurement = Refusing([&] {
                return skel::MeasureSkeleton(grid, options.prune, PictureThreads(options));
            });
            measured = std::move(measurement.graph);
            if (options.prune > 0)
                grid = std::move(measurement.minimal);
        }
        if (options.measure) {
            result.analyses.push_back(SummarizeGraph(PictureName(input, page), std::move(*measured),
                                                     options.listBranches));
            result.analyses.back().erasedPieces = erased;
        }
        // Measuring leaves its working lists as free memory scattered through the heap; handed
        // back now, the result's rows are written in it rather than on top of it.
        malloc_trim(0);
    };
    // Unpruned, the result is the thinned grid as it stands, so a dense skeleton, whose
    // measuring takes longer than writing, is measured on another thread while the file is
    // written; a sparse one is measured first, as its working grids would add to the writer's
    // memory and save little time. Only once both are done is the file put in place, so that a
    // failed measurement leaves no result; standard output cannot be taken back.
    std::future<void> measuring;
    if (analyzing) {
        Tell(progress, page, Phase::Analysing, 0, 0);
        if (options.prune == 0 && PictureThreads(options) > 1 && pageOutput != QLatin1String("-") &&
            IsDense(grid))
            measuring = std::async(std::launch::async, analyze);
        else
            analyze();
    }
    const int height = grid.height();
    RowsWritten written;
    if (progress)
        written = [&](int rows) { Tell(progress, page, Phase::Writing, rows, height); };
    WriteResultFile(pageOutput, [&, write = PageResultWriter(
                                        grid, options.style, format, overlay, shapes.dotsPerMetre,
                                        PictureThreads(options), written)](QIODevice& device) {
        const bool complete = write(device);
        // Phases are told in order: the last rows written stand until the measurement is done.
        if (measuring.valid())
            measuring.get();
        return complete;
    });
    // Writers of whole pictures tell no rows.
    Tell(progress, page, Phase::Writing, height, height);
    result.outputs << pageOutput;
}

// Standard output takes one page; true when the pages end there.
bool OnlyFirstPage(const QString& output, bool morePages, SkeletonizeResult& result) {
    // Tested by the output's name alone, so the warning appears only when pages are really left
    // out.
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
    // Page 2 of "out.png" goes to "out-p2.png". A dot counts as an extension's only after at least
    // one character of the file's own name: "a.b/out" becomes "a.b/out-p2" and ".hidden" becomes
    // ".hidden-p2". With no slash or dot the searches give -1, and the suffix goes at the end.
    const qsizetype slash = output.lastIndexOf(QLatin1Char('/'));
    qsizetype dot = output.lastIndexOf(QLatin1Char('.'));
    if (dot <= slash + 1)
        dot = output.size();
    return output.left(dot) + QStringLiteral("-p%1").arg(page) + output.mid(dot);
}

SkeletonizeResult SkeletonizeFile(const QString& input, const QString& output,
                                  const SkeletonizeOptions& options, ResultClaims* claims,
                                  const ProgressSink& progress) {
    // Settled first, so that a format that cannot be written is refused before the input is
    // opened.
    const PictureFormat& format = ResultFormat(output, options.format);
    // Lives as long as the function, since `claims` points into it when the caller passed none. A
    // caller with several inputs can pass one set of claims to all the calls.
    std::optional<ResultClaims> ownClaims;
    if (!claims)
        claims = &ownClaims.emplace(std::vector<Job>{{input, output, {}}});
    SkeletonizeResult result;
    // Has to come before OpenInput, which refuses folders.
    if (options.volume && input != QLatin1String("-") && QFileInfo(input).isDir()) {
        try {
            SkeletonizeSliceFolder(input, output, options, *claims, result);
        } catch (const std::bad_alloc&) {
            throw Exception(QStringLiteral("Out of memory"), Exception::Kind::Memory);
        }
        return result;
    }
    const std::unique_ptr<QIODevice> device = OpenInput(input);
    // Done once for volumes and pages alike, before any reader takes the device.
    CheckWhole(*device, options.limits, result);
    if (options.volume) {
        try {
            SkeletonizeVolume(*device, input, output, options, *claims, result);
        } catch (const std::bad_alloc&) {
            throw Exception(QStringLiteral("Out of memory"), Exception::Kind::Memory);
        }
        return result;
    }
    bool warnedGrey = false;
    // An overlay reads the rows again to draw under the skeleton.
    try {
        // A null result means the picture cannot be read by rows; control then falls through to
        // the whole-page reading below.
        if (const std::unique_ptr<PicturePages> pages = OpenPicturePages(*device, OpenTiffRows)) {
            options.limits.CheckPages(pages->Count());
            // Pages count from 1 in names and messages but from 0 in the readers, hence the `page
            // - 1` in the calls.
            for (int page = 1; page <= pages->Count(); ++page) {
                const OverlayWriter overlay = [&](const skel::BinaryGrid& skeleton,
                                                  const RowsWritten& written) {
                    return OverlayRowsWriter(skeleton, *pages, page - 1, format, options.limits,
                                             PictureThreads(options), written);
                };
                std::function<void(qint64, qint64)> rowsRead;
                // Left empty without a watcher, so that ReadShapeRows skips the telling.
                if (progress)
                    rowsRead = [&](qint64 done, qint64 total) {
                        Tell(progress, page, PageProgress::Phase::Reading, done, total);
                    };
                FinishPage(ReadShapeRows(*pages, page - 1, options.shapes, options.limits,
                                         PictureThreads(options), rowsRead),
                           page, input, output, options, format, overlay, *claims, result,
                           warnedGrey, progress);
                if (OnlyFirstPage(output, page < pages->Count(), result))
                    break;
            }
            return result;
        }
    } catch (const std::bad_alloc&) {
        throw Exception(QStringLiteral("Out of memory"), Exception::Kind::Memory);
    }
    // Declared after `device`, which it reads from, and so destroyed before it.
    const std::unique_ptr<WholePages> pages =
        OpenWholePages(*device, options.shapes, options.style, options.limits);
    const OverlayWriter overlay = [&](const skel::BinaryGrid& skeleton, const RowsWritten&) {
        return pages->OverlayWriter(skeleton, format);
    };
    // The number of pages is not asked for: the loop runs until NextPage gives nothing. Nothing on
    // page 1 means an empty picture and is an error; later it is the normal end.
    for (int page = 1;; ++page) {
        try {
            std::optional<Shapes> shapes = pages->NextPage();
            if (!shapes) {
                if (page == 1)
                    throw Exception(QStringLiteral("Picture has no pixels"));
                break;
            }
            // The page is already read in full, so its reading is told as finished in one step.
            // The height is taken before `shapes` is moved into FinishPage.
            const qint64 height = shapes->grid.height();
            Tell(progress, page, PageProgress::Phase::Reading, height, height);
            FinishPage(std::move(*shapes), page, input, output, options, format, overlay, *claims,
                       result, warnedGrey, progress);
        } catch (const std::bad_alloc&) {
            throw Exception(QStringLiteral("Out of memory"), Exception::Kind::Memory);
        }
        if (OnlyFirstPage(output, pages->HasMorePages(), result))
            break;
    }
    return result;
}
