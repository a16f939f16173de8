#pragma once

#include <QString>
#include <array>

// Where a picture lies on a map: the affine transform from its pixels (x right, y down, the
// top-left corner at 0, 0) to map coordinates, and the map's reference system.
struct Georeference {
    // Map x = t[0] + x t[1] + y t[2], map y = t[3] + x t[4] + y t[5], as GDAL states them.
    std::array<double, 6> transform = {0, 1, 0, 0, 0, 1};
    QString wkt; // the reference system as WKT, empty when the picture names none
    bool mapped = false;

    // A place in pixels on the map; the place itself without a georeference.
    std::array<double, 2> Map(double x, double y) const {
        return {transform[0] + x * transform[1] + y * transform[2],
                transform[3] + x * transform[4] + y * transform[5]};
    }
};

// The georeference of the picture file `path`: its GeoTIFF tags, or a world file beside it
// (`.tfw`, `.pgw`, `.jgw`, `.wld` and the like) and the `.prj` beside it if there is one, as
// GDAL reads them; unmapped when it has neither. Throws Exception when a world file or `.prj`
// beside it does not parse, since lines would then land in the wrong place silently.
Georeference ReadGeoreference(const QString& path);
