/*
 * Sends the lines of one or more pictures to a single file, picking the writer by the path's
 * extension. GeoJSON and the formats VectorFile handles go through WriteMapped, with a
 * georeference for each picture; the rest are drawn in pixels through WriteResultFile.
 */
#include "LineFiles.h"
#include "ResultFile.h"
#include "core/Exception.h"
#include "vector/DrawingFiles.h"
#include "vector/GeoJsonFile.h"
#include "vector/Georeference.h"
#include "vector/VectorFile.h"

#include <QFileInfo>

namespace {

// File needs AddPicture and Commit. An exception from any picture leaves before Commit.
template <typename File> void WriteMapped(File& file, const std::vector<PictureLines>& pictures) {
    for (const PictureLines& picture : pictures)
        file.AddPicture(picture.picture, ReadGeoreference(picture.source), picture.lines,
                        picture.nodes);
    file.Commit();
}

} // namespace

void WriteLinesFile(const QString& path, const std::vector<PictureLines>& pictures) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    // No pictures at all are refused here too, so front() below has its one picture for SVG and
    // GraphML.
    if (pictures.size() != 1 && (suffix == "svg" || suffix == "graphml" || suffix == "dxf"))
        throw UsageError(QStringLiteral("an SVG, GraphML or DXF lines file holds one picture's "
                                        "lines, and %1 pictures were skeletonized; write "
                                        "GeoJSON (.geojson), GeoPackage (.gpkg) or Shapefile "
                                        "(.shp) for several")
                             .arg(pictures.size()));
    if (suffix == "geojson") {
        GeoJsonFile file(path);
        WriteMapped(file, pictures);
    } else if (VectorFile::Handles(path)) {
        VectorFile file(path);
        WriteMapped(file, pictures);
    } else {
        const PictureLines& picture = pictures.front();
        WriteResultFile(path, [&](QIODevice& device) {
            if (suffix == "svg")
                WriteSvgLines(device, picture.width, picture.height, picture.lines);
            else
                WriteGraphMl(device, picture.lines, picture.nodes);
            // A refused write need not be reported here: WriteResultFile finds it when it drains
            // its buffer.
            return true;
        });
    }
}
