#pragma once

#include "vector/Georeference.h"
#include "vector/LineFeatures.h"

#include <QString>
#include <memory>
#include <vector>

// Lines and points written through GDAL: GeoPackage (`.gpkg`, the layers "branches" and
// "nodes"), Shapefile (`x.shp` the lines, `x_nodes.shp` the nodes, each with its `.shx`,
// `.dbf`, `.cpg` and, when mapped, `.prj`), each feature with the picture it comes from; or
// DXF (`.dxf`, one picture, every entity on the layer its kind names: "branch", "loop", "end",
// "junction"). A georeferenced picture's features are placed on its map and the file records
// the reference system where the format can. The files appear only when committed: written
// beside their names first, as results are.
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
