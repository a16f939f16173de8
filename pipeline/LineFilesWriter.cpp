#include "LineFiles.h"
#include "ResultFile.h"
#include "core/Exception.h"
#include "vector/DrawingFiles.h"
#include "vector/Georeference.h"

#include <QFileInfo>

void WriteLinesFile(const QString& path, const std::vector<PictureLines>& pictures) {
    if (VectorFile::Handles(path)) {
        VectorFile file(path);
        for (const PictureLines& picture : pictures)
            file.AddPicture(picture.picture, ReadGeoreference(picture.source), picture.lines,
                            picture.nodes);
        file.Commit();
        return;
    }
    if (pictures.size() != 1)
        throw UsageError(QStringLiteral("an SVG or GraphML lines file holds one picture's lines, "
                                        "and %1 pictures were skeletonized; write GeoJSON "
                                        "(.geojson) or GeoPackage (.gpkg) for several")
                             .arg(pictures.size()));
    const PictureLines& picture = pictures.front();
    const bool svg = QFileInfo(path).suffix().toLower() == QLatin1String("svg");
    WriteResultFile(path, [&](QIODevice& device) {
        if (svg)
            WriteSvgLines(device, picture.width, picture.height, picture.lines);
        else
            WriteGraphMl(device, picture.lines, picture.nodes);
        return true;
    });
}
