#pragma once

#include "AnalysisTables.h"
#include "LineFiles.h"
#include "ResultStyle.h"
#include "ShapeSelection.h"
#include "VolumeSkeletonGraph.h"
#include "graphics/PictureLimits.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <optional>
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
    // Trace each page's skeleton as lines (--lines), shaped by --simplify and --smooth.
    bool traceLines = false;
    skel::LineShape lineShape;
    // A multi-page TIFF is one volume, its pages the slices (SkeletonizeVolume.h).
    bool volume = false;
    // A volume's voxel size, in which its lengths and prune are measured; none: what its file
    // states (VolumeSpacing.h).
    std::optional<skel::VoxelSpacing> spacing;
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
