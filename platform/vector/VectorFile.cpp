#include "vector/VectorFile.h"

#include "core/Exception.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cpl_error.h>
#include <cstdio>
#include <cstring>
#include <gdal.h>
#include <ogr_api.h>
#include <ogr_srs_api.h>
#include <string_view>
#include <unistd.h>

namespace {

const char* DriverFor(const QString& path) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("geojson"))
        return "GeoJSON";
    if (suffix == QLatin1String("gpkg"))
        return "GPKG";
    return nullptr;
}

QString LastError() {
    const QString message = QString::fromUtf8(CPLGetLastErrorMsg());
    return message.isEmpty() ? QStringLiteral("unknown error") : message;
}

[[noreturn]] void Fail(const QString& what) {
    throw Exception(QStringLiteral("%1: %2").arg(what, LastError()), Exception::Kind::File);
}

void AddField(OGRLayerH layer, const char* name, OGRFieldType type) {
    OGRFieldDefnH field = OGR_Fld_Create(name, type);
    const OGRErr error = OGR_L_CreateField(layer, field, TRUE);
    OGR_Fld_Destroy(field);
    if (error != OGRERR_NONE)
        Fail(QStringLiteral("Cannot add the field %1").arg(QLatin1String(name)));
}

} // namespace

struct VectorFile::Gdal {
    QString path;
    QString part; // written here until committed
    GDALDatasetH dataset = nullptr;
    OGRLayerH lines = nullptr;
    OGRLayerH nodes = nullptr; // the same layer in GeoJSON
    OGRSpatialReferenceH system = nullptr;
    QString wkt; // of the first picture
    bool first = true;

    ~Gdal() {
        if (dataset)
            GDALClose(dataset);
        if (system)
            OSRDestroySpatialReference(system);
        if (!part.isEmpty())
            QFile::remove(part);
    }

    void MakeLayers(const Georeference& georeference) {
        if (!georeference.wkt.isEmpty()) {
            system = OSRNewSpatialReference(nullptr);
            QByteArray text = georeference.wkt.toUtf8();
            char* cursor = text.data();
            if (OSRImportFromWkt(system, &cursor) != OGRERR_NONE)
                throw Exception(QStringLiteral("The picture's reference system is not one GDAL "
                                               "knows: %1")
                                    .arg(georeference.wkt.left(200)));
            // Coordinates go as x (east), y (north) whatever the system's own axis order.
            OSRSetAxisMappingStrategy(system, OAMS_TRADITIONAL_GIS_ORDER);
        }
        wkt = georeference.wkt;
        const bool oneLayer =
            std::string_view(GDALGetDriverShortName(GDALGetDatasetDriver(dataset))) == "GeoJSON";
        lines = GDALDatasetCreateLayer(dataset, oneLayer ? "skeleton" : "branches", system,
                                       oneLayer ? wkbUnknown : wkbLineString, nullptr);
        if (!lines)
            Fail(QStringLiteral("Cannot make a layer in %1").arg(path));
        nodes =
            oneLayer ? lines : GDALDatasetCreateLayer(dataset, "nodes", system, wkbPoint, nullptr);
        if (!nodes)
            Fail(QStringLiteral("Cannot make a layer in %1").arg(path));
        AddField(lines, "picture", OFTString);
        AddField(lines, "kind", OFTString);
        AddField(lines, "component", OFTInteger64);
        AddField(lines, "length", OFTReal);
        AddField(lines, "from", OFTInteger64);
        AddField(lines, "to", OFTInteger64);
        if (nodes != lines) {
            AddField(nodes, "picture", OFTString);
            AddField(nodes, "kind", OFTString);
            AddField(nodes, "component", OFTInteger64);
        }
        AddField(nodes, "node", OFTInteger64);
        AddField(nodes, "degree", OFTInteger);
    }
};

bool VectorFile::Handles(const QString& path) {
    return DriverFor(path) != nullptr;
}

VectorFile::VectorFile(const QString& path) : gdal_(std::make_unique<Gdal>()) {
    GDALAllRegister();
    CPLSetErrorHandler(CPLQuietErrorHandler);
    const char* driverName = DriverFor(path);
    if (!driverName)
        throw Exception(QStringLiteral("Lines are written as GeoJSON (.geojson) or GeoPackage "
                                       "(.gpkg), not %1")
                            .arg(QFileInfo(path).fileName()),
                        Exception::Kind::Usage);
    GDALDriverH driver = GDALGetDriverByName(driverName);
    if (!driver)
        throw Exception(QStringLiteral("This GDAL cannot write %1").arg(QLatin1String(driverName)),
                        Exception::Kind::Installation);
    gdal_->path = path;
    const QFileInfo target(path);
    gdal_->part = target.path() + QStringLiteral("/%1.part-%2.%3")
                                      .arg(target.completeBaseName())
                                      .arg(getpid())
                                      .arg(target.suffix());
    QFile::remove(gdal_->part);
    gdal_->dataset = GDALCreate(driver, QFile::encodeName(gdal_->part).constData(), 0, 0, 0,
                                GDT_Unknown, nullptr);
    if (!gdal_->dataset) {
        gdal_->part.clear();
        Fail(QStringLiteral("Cannot create file %1").arg(path));
    }
}

VectorFile::~VectorFile() = default;

void VectorFile::AddPicture(const QString& picture, const Georeference& georeference,
                            const std::vector<VectorLine>& lines,
                            const std::vector<VectorNode>& nodes) {
    Gdal& g = *gdal_;
    if (g.first) {
        g.MakeLayers(georeference);
        g.first = false;
    } else if (georeference.wkt != g.wkt) {
        throw Exception(QStringLiteral("%1 is in another reference system than the first "
                                       "picture; their lines cannot share one file")
                            .arg(picture));
    }
    const QByteArray pictureName = picture.toUtf8();
    const auto common = [&](OGRFeatureH feature, const QString& kind, qint64 component) {
        OGR_F_SetFieldString(feature, OGR_F_GetFieldIndex(feature, "picture"),
                             pictureName.constData());
        OGR_F_SetFieldString(feature, OGR_F_GetFieldIndex(feature, "kind"),
                             kind.toUtf8().constData());
        OGR_F_SetFieldInteger64(feature, OGR_F_GetFieldIndex(feature, "component"), component);
    };
    const auto store = [&](OGRLayerH layer, OGRFeatureH feature, OGRGeometryH geometry) {
        OGR_F_SetGeometryDirectly(feature, geometry);
        const OGRErr error = OGR_L_CreateFeature(layer, feature);
        OGR_F_Destroy(feature);
        if (error != OGRERR_NONE)
            Fail(QStringLiteral("Cannot write to %1").arg(g.path));
    };
    // One transaction a picture: a GeoPackage would otherwise commit every feature on its own.
    // GeoJSON has none, and needs none.
    const bool transaction = GDALDatasetStartTransaction(g.dataset, FALSE) == OGRERR_NONE;
    for (const VectorLine& line : lines) {
        OGRFeatureH feature = OGR_F_Create(OGR_L_GetLayerDefn(g.lines));
        common(feature, line.kind, line.component);
        OGR_F_SetFieldDouble(feature, OGR_F_GetFieldIndex(feature, "length"), line.length);
        if (line.from >= 0) {
            OGR_F_SetFieldInteger64(feature, OGR_F_GetFieldIndex(feature, "from"), line.from);
            OGR_F_SetFieldInteger64(feature, OGR_F_GetFieldIndex(feature, "to"), line.to);
        }
        OGRGeometryH geometry = OGR_G_CreateGeometry(wkbLineString);
        OGR_G_SetPointCount(geometry, static_cast<int>(line.points.size()));
        for (std::size_t i = 0; i < line.points.size(); ++i) {
            const auto [x, y] = georeference.Map(line.points[i][0], line.points[i][1]);
            OGR_G_SetPoint_2D(geometry, static_cast<int>(i), x, y);
        }
        store(g.lines, feature, geometry);
    }
    for (const VectorNode& node : nodes) {
        OGRFeatureH feature = OGR_F_Create(OGR_L_GetLayerDefn(g.nodes));
        common(feature, node.kind, node.component);
        OGR_F_SetFieldInteger64(feature, OGR_F_GetFieldIndex(feature, "node"), node.id);
        OGR_F_SetFieldInteger(feature, OGR_F_GetFieldIndex(feature, "degree"), node.degree);
        OGRGeometryH geometry = OGR_G_CreateGeometry(wkbPoint);
        const auto [x, y] = georeference.Map(node.point[0], node.point[1]);
        OGR_G_SetPoint_2D(geometry, 0, x, y);
        store(g.nodes, feature, geometry);
    }
    if (transaction && GDALDatasetCommitTransaction(g.dataset) != OGRERR_NONE)
        Fail(QStringLiteral("Cannot write to %1").arg(g.path));
}

void VectorFile::Commit() {
    Gdal& g = *gdal_;
    if (g.first) // no picture: the layers still say what a file would hold
        g.MakeLayers(Georeference());
    // Closing writes what is buffered; GDAL 3.6's close reports only through the last error.
    CPLErrorReset();
    GDALClose(g.dataset);
    g.dataset = nullptr;
    const bool closed = CPLGetLastErrorType() < CE_Failure;
    if (!closed)
        Fail(QStringLiteral("Cannot write to %1").arg(g.path));
    if (std::rename(QFile::encodeName(g.part).constData(), QFile::encodeName(g.path).constData()) !=
        0)
        throw Exception(Exception::Kind::File, QStringLiteral("Cannot create file %1").arg(g.path),
                        errno);
    g.part.clear();
}
