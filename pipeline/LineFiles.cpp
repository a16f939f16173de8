/*
 * Turns a skeleton's graph into the plain lines and nodes a lines file holds, and checks such a
 * file's name. TraceLines takes the shaped points from LinesOf, gives them to the branches and
 * then the cycles by one running index, and counts node degrees on the way, so the nodes come
 * last. CheckLinesFileName is independent of it and looks at nothing but the extension.
 */
#include "LineFiles.h"

#include "core/Exception.h"

#include <QFileInfo>

PictureLines TraceLines(const QString& picture, const QString& source, int width, int height,
                        const skel::SkeletonGraph& graph, const skel::LineShape& shape) {
    PictureLines traced{picture, source, width, height, {}, {}};
    const skel::SkeletonLines lines = skel::LinesOf(graph, shape);
    std::vector<int> degree(graph.nodes.size(), 0);
    const auto add = [&](const skel::SkeletonPath& path, std::size_t line, bool loop) {
        VectorLine vector{loop ? QStringLiteral("loop") : QStringLiteral("branch"),
                          path.length,
                          qint64(path.component) + 1, // numbered from 1, as in the tables
                          loop ? -1 : qint64(path.from),
                          loop ? -1 : qint64(path.to),
                          {}};
        for (const skel::Point& point : lines.line(line))
            vector.points.push_back({point.x, point.y});
        // A branch that leaves and enters the same node adds 2 to its degree. A loop carries -1
        // for both ends and must not index the degrees.
        if (!loop)
            ++degree[path.from], ++degree[path.to];
        traced.lines.push_back(std::move(vector));
    };
    std::size_t line = 0;
    for (const skel::SkeletonPath& branch : graph.branches)
        add(branch, line++, false);
    for (const skel::SkeletonPath& cycle : graph.cycles)
        add(cycle, line++, true);
    // Ids are indices from 0, matching the ends given to the branches, though components count
    // from 1.
    for (std::size_t id = 0; id < graph.nodes.size(); ++id)
        traced.nodes.push_back({graph.nodes[id].kind == skel::NodeKind::EndPoint
                                    ? QStringLiteral("end")
                                    : QStringLiteral("junction"),
                                degree[id],
                                qint64(graph.nodes[id].component) + 1,
                                qint64(id),
                                {lines.nodePoints[id].x, lines.nodePoints[id].y}});
    return traced;
}

void CheckLinesFileName(const QString& path) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (!QStringList{"geojson", "gpkg", "shp", "dxf", "svg", "graphml"}.contains(suffix))
        throw UsageError(QStringLiteral("lines are written as GeoJSON (.geojson), GeoPackage "
                                        "(.gpkg), Shapefile (.shp), DXF (.dxf), SVG (.svg) or "
                                        "GraphML (.graphml), not '%1'")
                             .arg(QFileInfo(path).fileName()));
}
