#pragma once

#include "SkeletonGraph.h"

#include <QByteArray>
#include <QString>
#include <vector>

// One branch or cycle of a picture's skeleton as the branch table lists it. A dense skeleton
// has millions: the kinds are static text, not strings of their own.
struct BranchRow {
    std::uint32_t component; // from 1
    const char* fromKind;    // "end", "junction", or "cycle" for both ends of a cycle
    skel::Pixel from;
    const char* toKind;
    skel::Pixel to;
    double length;
};

// What --stats and --branches report of one page of a picture.
struct PictureAnalysis {
    QString picture;
    skel::SkeletonFigures figures;
    // Pieces the thinning erased entirely: left out of the figures, or kept
    // as one cell each with --keep-pieces.
    std::int64_t erasedPieces = 0;
    std::vector<BranchRow> branches; // only when asked for
};

PictureAnalysis SummarizeGraph(const QString& picture, const skel::SkeletonGraph& graph,
                               bool withBranches);

// The figures table as CSV with a header line.
QByteArray StatsTable(const std::vector<PictureAnalysis>& pictures);

// The branch table, likewise, written as WriteTable writes, without holding it whole.
void WriteBranchTable(const QString& fileName, const std::vector<PictureAnalysis>& pictures);

// Replaces `fileName` ("-": standard output) only once the whole table is
// written, as WriteResultFile does. Throws Exception with the system's reason.
void WriteTable(const QString& fileName, const QByteArray& table);
