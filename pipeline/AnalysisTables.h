#pragma once

#include "SkeletonGraph.h"
#include "VolumeSkeletonGraph.h"

#include <QByteArray>
#include <QString>
#include <vector>

// What a branch's end is; both ends of a cycle are the cycle.
enum class BranchEnd : std::uint8_t { End, Junction, Cycle };

// "end", "junction" or "cycle", as the branch table says.
const char* BranchEndName(BranchEnd end);

// One branch or cycle of a picture's skeleton as the branch table lists it, made from the graph
// as it is read.
struct BranchRow {
    std::uint32_t component; // from 1
    BranchEnd fromKind;
    BranchEnd toKind;
    skel::Pixel from;
    skel::Pixel to;
    double length;
};

// The same of a volume's skeleton, with the planes of its ends.
struct VolumeBranchRow {
    std::uint32_t component;
    BranchEnd fromKind;
    BranchEnd toKind;
    skel::Voxel from;
    skel::Voxel to;
    double length; // in the spacing's unit
};

// What --stats and --branches report of one page of a picture, or of a volume.
struct PictureAnalysis {
    QString picture;
    skel::SkeletonFigures figures;
    // Pieces the thinning erased entirely: left out of the figures, or kept
    // as one cell each with --keep-pieces.
    std::int64_t erasedPieces = 0;
    // The graph whose branches and cycles the table lists, only when asked for: a dense skeleton
    // has millions of branches, and rows copied from them would take as much again.
    skel::MeasuredGraph graph;
    std::vector<VolumeBranchRow> volumeBranches;
};

// A picture's branch rows: its branches, then its cycles.
std::size_t BranchRowCount(const PictureAnalysis& analysis);
BranchRow BranchRowAt(const PictureAnalysis& analysis, std::size_t row);

// Keeps what the branch table needs of the graph when asked for.
PictureAnalysis SummarizeGraph(const QString& picture, skel::MeasuredGraph graph,
                               bool withBranches);
PictureAnalysis SummarizeGraph(const QString& picture, const skel::VolumeSkeletonGraph& graph,
                               bool withBranches);

// The figures table as CSV with a header line. Volumes' tables have no erased pieces, which
// are not counted in 3-D.
QByteArray StatsTable(const std::vector<PictureAnalysis>& pictures, bool volumes = false);

// The branch table, likewise, written as WriteTable writes, without holding it whole, its rows
// formatted on up to `threads` threads. Volumes' have the planes of the ends too (from_z, to_z).
void WriteBranchTable(const QString& fileName, const std::vector<PictureAnalysis>& pictures,
                      bool volumes, int threads);

// Replaces `fileName` ("-": standard output) only once the whole table is
// written, as WriteResultFile does. Throws Exception with the system's reason.
void WriteTable(const QString& fileName, const QByteArray& table);
