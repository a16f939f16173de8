#include "vector/Georeference.h"

#include "core/Exception.h"

#include <QFileInfo>
#include <cpl_error.h>
#include <gdal.h>
#include <mutex>

namespace {

// The world files GDAL looks for beside a picture: the extension's first and last letter
// with a "w", the whole extension with a "w", and ".wld".
QStringList WorldFiles(const QFileInfo& picture) {
    const QString suffix = picture.suffix();
    const QString stem = picture.path() + QLatin1Char('/') + picture.completeBaseName();
    QStringList names;
    if (suffix.size() >= 2)
        names << stem + QLatin1Char('.') + suffix.front() + suffix.back() + QLatin1Char('w');
    names << stem + QLatin1Char('.') + suffix + QLatin1Char('w') << stem + QStringLiteral(".wld");
    QStringList found;
    for (const QString& name : names)
        for (const QString& cased : {name, name.toLower(), name.toUpper()})
            if (QFileInfo(cased).isFile() && !found.contains(cased))
                found << cased;
    return found;
}

} // namespace

Georeference ReadGeoreference(const QString& path) {
    static std::once_flag registered;
    std::call_once(registered, [] {
        GDALAllRegister();
        CPLSetErrorHandler(CPLQuietErrorHandler); // each failure is said once, in our words
    });
    Georeference georeference;
    const QByteArray name = QFile::encodeName(path);
    GDALDatasetH dataset =
        GDALOpenEx(name.constData(), GDAL_OF_RASTER | GDAL_OF_READONLY, nullptr, nullptr, nullptr);
    if (dataset != nullptr) {
        georeference.mapped =
            GDALGetGeoTransform(dataset, georeference.transform.data()) == CE_None;
        if (const char* wkt = GDALGetProjectionRef(dataset); georeference.mapped && wkt)
            georeference.wkt = QString::fromUtf8(wkt);
        GDALClose(dataset);
    }
    if (georeference.mapped)
        return georeference;
    // GDAL reads world files beside the pictures it can open; for others, and to tell a
    // world file that does not parse from none, they are read here.
    georeference.transform = Georeference().transform;
    const QStringList world = WorldFiles(QFileInfo(path));
    if (world.isEmpty())
        return georeference;
    if (!GDALLoadWorldFile(QFile::encodeName(world.front()).constData(),
                           georeference.transform.data()))
        throw Exception(
            QStringLiteral("World file %1 does not parse: it needs six numbers, one a line")
                .arg(world.front()));
    georeference.mapped = true;
    return georeference;
}
