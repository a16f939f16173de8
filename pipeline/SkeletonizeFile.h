#pragma once

#include "AnalysisTables.h"
#include "LineFiles.h"
#include "ResultClaims.h"
#include "ResultStyle.h"
#include "ShapeSelection.h"
#include "graphics/PictureLimits.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <vector>

// How one picture is turned into its result. The defaults give the window's
// result.
struct SkeletonizeOptions {
    ShapeSelection shapes;
    ResultStyle style = ResultStyle::Red;
    // An extension naming the result's format ("png", "tif"); empty: the
    // output's extension decides, BMP when it names no format.
    QString format;
    // Spurs shorter than this are pruned from the drawn skeleton, which is then
    // the minimal one; 0 draws the thinned skeleton as the window does.
    double prune = 0;
    // Keep one cell of each piece the thinning erases entirely.
    bool keepPieces = false;
    // Measure each page's skeleton (--stats), with a row per branch (--branches).
    bool measure = false;
    bool listBranches = false;
    // Trace each page's skeleton as lines (--lines), simplified to this many pixels if above 0.
    bool traceLines = false;
    double simplify = 0;
    // A multi-page TIFF is one volume, its pages the slices (SkeletonizeVolume.h).
    bool volume = false;
    // Threads for one picture; 0: every core, shared among the pictures running at once
    // (PictureThreads).
    int threads = 0;
    PictureLimits limits;
};

// What one picture gave.
struct SkeletonizeResult {
    qint64 pixels = 0;
    // Every file written: one per page.
    QStringList outputs;
    // In the user's words: pages that had no shape pixel, pages left out.
    QStringList warnings;
    // One per page when measuring.
    std::vector<PictureAnalysis> analyses;
    // One per page when tracing lines.
    std::vector<PictureLines> lines;
};

// The threads one picture gets while `picturesAtOnce` run side by side.
int PictureThreads(const SkeletonizeOptions& options, int picturesAtOnce = 1);

// Where page `page` (from 1) of a picture goes when its first page goes to
// `output`: "scan.bmp", then "scan-p2.bmp" and so on.
QString PageOutput(const QString& output, int page);

// Reads `input` ("-": standard input), recognising its format from the
// content, skeletonizes every page and writes each result to its
// PageOutput(`output`) ("-": standard output, the first page only),
// replacing an existing file only once the new one is complete. Each page's
// result is claimed in `claims` first (by default, kept off the input only)
// and a page whose result is refused fails the picture. Throws Exception
// with a one-line message; the pages before a failure stay written. Safe to
// call from several threads.
SkeletonizeResult SkeletonizeFile(const QString& input, const QString& output,
                                  const SkeletonizeOptions& options = {},
                                  ResultClaims* claims = nullptr);
