#pragma once

#include "SkeletonGraph.h"
#include "SkeletonLines.h"
#include "vector/LineFeatures.h"

#include <QString>
#include <vector>

// One page's skeleton as lines, for a lines file (--lines).
struct PictureLines {
    QString picture; // as the tables name it
    QString source;  // the picture's file, whose georeference places the lines on a map
    int width = 0;
    int height = 0;
    std::vector<VectorLine> lines;
    std::vector<VectorNode> nodes;
};

// The branches and loops of `graph` as lines through their cells' centres, shaped as `shape`
// asks, and its nodes with their degrees.
PictureLines TraceLines(const QString& picture, const QString& source, int width, int height,
                        const skel::SkeletonGraph& graph, const skel::LineShape& shape);

// Throws a usage Exception unless `path` names a lines file by its extension: .geojson,
// .gpkg, .shp, .dxf, .svg or .graphml.
void CheckLinesFileName(const QString& path);

// Writes every picture's lines to `path` in the format its extension names, replacing it only
// once complete. GeoJSON, GeoPackage and Shapefile take any number of pictures, placed on the
// map where a picture is georeferenced, as is a DXF drawing's one; an SVG drawing or a GraphML
// graph holds one in pixels. Programs load it
// from a module of its own (GDAL is large); throws Exception.
void WriteLinesFile(const QString& path, const std::vector<PictureLines>& pictures);
