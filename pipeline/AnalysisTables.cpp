#include "AnalysisTables.h"

#include "ResultFile.h"

namespace {

// Quoted only where a comma, quote or line break would break the row.
QByteArray Field(const QString& text) {
    QByteArray utf8 = text.toUtf8();
    if (!utf8.contains(',') && !utf8.contains('"') && !utf8.contains('\n') && !utf8.contains('\r'))
        return utf8;
    return '"' + utf8.replace('"', "\"\"") + '"';
}

QByteArray Length(double length) {
    return QByteArray::number(length, 'f', 3);
}

const char* KindName(skel::NodeKind kind) {
    return kind == skel::NodeKind::EndPoint ? "end" : "junction";
}

} // namespace

PictureAnalysis SummarizeGraph(const QString& picture, const skel::SkeletonGraph& graph,
                               bool withBranches) {
    PictureAnalysis analysis{picture, skel::FiguresOf(graph), 0, {}, {}};
    if (!withBranches)
        return analysis;
    analysis.branches.reserve(graph.branches.size() + graph.cycles.size());
    for (const skel::SkeletonPath& branch : graph.branches) {
        const skel::SkeletonNode& from = graph.nodes[branch.from];
        const skel::SkeletonNode& to = graph.nodes[branch.to];
        analysis.branches.push_back({branch.component + 1, KindName(from.kind),
                                     graph.position(from), KindName(to.kind), graph.position(to),
                                     branch.length});
    }
    for (const skel::SkeletonPath& cycle : graph.cycles) {
        const skel::Pixel first = graph.pathPixels[cycle.firstPixel];
        analysis.branches.push_back(
            {cycle.component + 1, "cycle", first, "cycle", first, cycle.length});
    }
    return analysis;
}

PictureAnalysis SummarizeGraph(const QString& picture, const skel::VolumeSkeletonGraph& graph,
                               bool withBranches) {
    PictureAnalysis analysis{picture, skel::FiguresOf(graph), 0, {}, {}};
    if (!withBranches)
        return analysis;
    analysis.volumeBranches.reserve(graph.branches.size() + graph.cycles.size());
    for (const skel::SkeletonPath& branch : graph.branches) {
        const skel::SkeletonNode& from = graph.nodes[branch.from];
        const skel::SkeletonNode& to = graph.nodes[branch.to];
        analysis.volumeBranches.push_back({branch.component + 1, KindName(from.kind),
                                           graph.position(from), KindName(to.kind),
                                           graph.position(to), branch.length});
    }
    for (const skel::SkeletonPath& cycle : graph.cycles) {
        const skel::Voxel first = graph.pathVoxels[cycle.firstPixel];
        analysis.volumeBranches.push_back(
            {cycle.component + 1, "cycle", first, "cycle", first, cycle.length});
    }
    return analysis;
}

QByteArray StatsTable(const std::vector<PictureAnalysis>& pictures, bool volumes) {
    QByteArray table = "picture,components,endpoints,junctions,branches,loops,isolated_loops,"
                       "length";
    table += volumes ? "\n" : ",erased_pieces\n";
    for (const PictureAnalysis& picture : pictures) {
        const skel::SkeletonFigures& f = picture.figures;
        table +=
            Field(picture.picture) + ',' + QByteArray::number(f.components) + ',' +
            QByteArray::number(qulonglong(f.endPoints)) + ',' +
            QByteArray::number(qulonglong(f.junctions)) + ',' +
            QByteArray::number(qulonglong(f.branches)) + ',' +
            QByteArray::number(qulonglong(f.loops)) + ',' +
            QByteArray::number(qulonglong(f.isolatedLoops)) + ',' + Length(f.length) +
            (volumes ? QByteArray() : ',' + QByteArray::number(qlonglong(picture.erasedPieces))) +
            '\n';
    }
    return table;
}

void WriteBranchTable(const QString& fileName, const std::vector<PictureAnalysis>& pictures,
                      bool volumes) {
    // A row at a time through a buffer: a dense skeleton's table runs to gigabytes.
    WriteResultFile(fileName, [&](QIODevice& device) {
        QByteArray buffer =
            volumes ? "picture,component,branch,from_kind,from_x,from_y,from_z,to_kind,to_x,to_y,"
                      "to_z,length\n"
                    : "picture,component,branch,from_kind,from_x,from_y,to_kind,to_x,to_y,"
                      "length\n";
        const auto flush = [&] {
            const bool written = device.write(buffer) == buffer.size();
            buffer.clear();
            return written;
        };
        for (const PictureAnalysis& picture : pictures) {
            const QByteArray name = Field(picture.picture);
            int number = 0;
            for (const BranchRow& row : picture.branches) {
                buffer += name + ',' + QByteArray::number(row.component) + ',' +
                          QByteArray::number(++number) + ',' + row.fromKind + ',' +
                          QByteArray::number(row.from.x) + ',' + QByteArray::number(row.from.y) +
                          ',' + row.toKind + ',' + QByteArray::number(row.to.x) + ',' +
                          QByteArray::number(row.to.y) + ',' + Length(row.length) + '\n';
                if (buffer.size() >= (1 << 16) && !flush())
                    return false;
            }
            for (const VolumeBranchRow& row : picture.volumeBranches) {
                buffer += name + ',' + QByteArray::number(row.component) + ',' +
                          QByteArray::number(++number) + ',' + row.fromKind + ',' +
                          QByteArray::number(row.from.x) + ',' + QByteArray::number(row.from.y) +
                          ',' + QByteArray::number(row.from.z) + ',' + row.toKind + ',' +
                          QByteArray::number(row.to.x) + ',' + QByteArray::number(row.to.y) + ',' +
                          QByteArray::number(row.to.z) + ',' + Length(row.length) + '\n';
                if (buffer.size() >= (1 << 16) && !flush())
                    return false;
            }
        }
        return flush();
    });
}

void WriteTable(const QString& fileName, const QByteArray& table) {
    WriteResultFile(fileName,
                    [&](QIODevice& device) { return device.write(table) == table.size(); });
}
