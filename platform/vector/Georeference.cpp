#include "vector/Georeference.h"

#include "core/Exception.h"

#include <QFileInfo>
#include <cerrno>
#include <cpl_conv.h>
#include <cpl_error.h>
#include <gdal.h>
#include <memory>
#include <mutex>
#include <ogr_srs_api.h>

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

// The reference system of the `.prj` beside a picture placed by a world file, as WKT; empty
// when there is none. GDAL reads it only beside some formats.
QString ProjectionFile(const QFileInfo& picture) {
    const QString stem = picture.path() + QLatin1Char('/') + picture.completeBaseName();
    QString name;
    for (const QString& cased : {stem + QStringLiteral(".prj"), stem + QStringLiteral(".PRJ")})
        if (QFileInfo(cased).isFile())
            name = cased;
    if (name.isEmpty())
        return {};
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(Exception::Kind::File, QStringLiteral("Cannot open file %1").arg(name),
                        errno);
    const std::unique_ptr<void, void (*)(OGRSpatialReferenceH)> system(
        OSRNewSpatialReference(nullptr), OSRDestroySpatialReference);
    char* wkt = nullptr;
    if (OSRSetFromUserInput(system.get(), file.readAll().trimmed().constData()) != OGRERR_NONE ||
        OSRExportToWkt(system.get(), &wkt) != OGRERR_NONE)
        throw Exception(QStringLiteral("%1 names no reference system GDAL knows").arg(name));
    const QString text = QString::fromUtf8(wkt);
    CPLFree(wkt);
    return text;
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
    if (georeference.mapped) {
        if (georeference.wkt.isEmpty())
            georeference.wkt = ProjectionFile(QFileInfo(path));
        return georeference;
    }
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
    georeference.wkt = ProjectionFile(QFileInfo(path));
    return georeference;
}
