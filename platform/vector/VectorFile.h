#pragma once

#include "vector/Georeference.h"

#include <QString>
#include <array>
#include <memory>
#include <vector>

// A skeleton's branch or loop as a line, and a node as a point, in pixels (x right, y down).
struct VectorLine {
    QString kind; // "branch" or "loop"
    double length;
    qint64 component;
    qint64 from; // node ids; -1 for a loop
    qint64 to;
    std::vector<std::array<double, 2>> points;
};
struct VectorNode {
    QString kind; // "end" or "junction"
    int degree;
    qint64 component;
    qint64 id;
    std::array<double, 2> point;
};

// Lines and points written through GDAL: GeoJSON (`.geojson`, one collection of both) or
// GeoPackage (`.gpkg`, the layers "branches" and "nodes"), each feature with the picture it
// comes from. A georeferenced picture's features are placed on its map and the file records
// the reference system. The file appears only when committed: written beside its name first,
// as results are.
class VectorFile {
public:
    // Whether the name's extension is one of the formats above.
    static bool Handles(const QString& path);

    // Throws Exception when the file cannot be made.
    explicit VectorFile(const QString& path);
    ~VectorFile();
    VectorFile(const VectorFile&) = delete;
    VectorFile& operator=(const VectorFile&) = delete;

    // Throws Exception for a reference system GDAL does not know, one other than the first
    // picture's, or a failed write.
    void AddPicture(const QString& picture, const Georeference& georeference,
                    const std::vector<VectorLine>& lines, const std::vector<VectorNode>& nodes);
    // Puts the file in place; throws Exception if it cannot.
    void Commit();

private:
    struct Gdal;
    std::unique_ptr<Gdal> gdal_;
};
