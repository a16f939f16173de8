#pragma once

#include "vector/Georeference.h"
#include "vector/LineFeatures.h"

#include <QSaveFile>
#include <QString>

// Lines and points as one GeoJSON FeatureCollection, in the form GDAL writes and reads: a
// georeferenced picture's features on its map, the collection naming the reference system by
// its EPSG code (`crs`), pixels otherwise. Written here rather than through GDAL, whose writer
// took three times as long as tracing the lines of a road map. Each feature names its picture.
// The file appears only when committed.
class GeoJsonFile {
public:
    // Throws Exception when the file cannot be made.
    explicit GeoJsonFile(const QString& path);

    // Throws Exception for a reference system GDAL does not know or that has no EPSG code, one
    // other than the first picture's, or a failed write.
    void AddPicture(const QString& picture, const Georeference& georeference,
                    const std::vector<VectorLine>& lines, const std::vector<VectorNode>& nodes);
    // Puts the file in place; throws Exception if it cannot.
    void Commit();

private:
    void Begin(const Georeference& georeference);
    void Write(const QByteArray& text);

    QSaveFile file_;
    QByteArray buffer_;
    QString wkt_; // of the first picture
    bool begun_ = false;
    bool firstFeature_ = true;
};
