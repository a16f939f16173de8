/*
 * Writes lines and points through GDAL's vector drivers as GeoPackage, Shapefile or DXF, chosen by
 * the file's extension. The constructor creates the dataset under a temporary name beside the
 * target, the first picture's reference system shapes the layers, and Commit closes the dataset
 * and renames the result into place. What must outlast a call sits in one Gdal object, whose
 * destructor closes the dataset and deletes the temporary output unless Commit got through. GDAL
 * reports failures by return codes and a last-error text, which are turned into exceptions here.
 */
#include "vector/VectorFile.h"

#include "core/Exception.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cpl_error.h>
#include <cstdio>
#include <gdal.h>
#include <ogr_api.h>
#include <ogr_srs_api.h>
#include <optional>
#include <type_traits>
#include <unistd.h>

namespace {

enum class Format { GeoPackage, Shapefile, Dxf };

// Looks only at what follows the last dot, in any case: "a.b.SHP" is a Shapefile. Handles and the
// constructor both ask here, so they cannot disagree.
std::optional<Format> FormatOf(const QString& path) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("gpkg"))
        return Format::GeoPackage;
    if (suffix == QLatin1String("shp"))
        return Format::Shapefile;
    if (suffix == QLatin1String("dxf"))
        return Format::Dxf;
    return std::nullopt;
}

// The short names under which GDAL registers its drivers.
const char* DriverName(Format format) {
    switch (format) {
    case Format::GeoPackage:
        return "GPKG";
    case Format::Shapefile:
        return "ESRI Shapefile";
    case Format::Dxf:
        return "DXF";
    }
    return nullptr;
}

// GDAL keeps only its latest error, so this has to be asked before another GDAL call replaces it.
QString LastError() {
    const QString message = QString::fromUtf8(CPLGetLastErrorMsg());
    return message.isEmpty() ? QStringLiteral("unknown error") : message;
}

[[noreturn]] void Fail(const QString& what) {
    throw Exception(QStringLiteral("%1: %2").arg(what, LastError()), Exception::Kind::File);
}

// The layer copies the definition, so it is freed before the result is examined and does not leak
// when Fail throws. TRUE lets the driver adapt the field to what its format offers; the names used
// here stay within the ten characters a Shapefile allows.
void AddField(OGRLayerH layer, const char* name, OGRFieldType type) {
    OGRFieldDefnH field = OGR_Fld_Create(name, type);
    const OGRErr error = OGR_L_CreateField(layer, field, TRUE);
    OGR_Fld_Destroy(field);
    if (error != OGRERR_NONE)
        Fail(QStringLiteral("Cannot add the field %1").arg(QLatin1String(name)));
}

// Replaces an existing `to` in one step. That works only within one file system, which is why
// temporary output is put beside the target.
void Rename(const QString& from, const QString& to) {
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        throw Exception(Exception::Kind::File, QStringLiteral("Cannot create file %1").arg(to),
                        errno);
}

} // namespace

struct VectorFile::Gdal {
    Format format;
    QString path;
    // Written here until committed: a file beside the result, or for a Shapefile's several
    // files a folder beside them.
    QString part;
    GDALDatasetH dataset = nullptr;
    OGRLayerH lines = nullptr;
    OGRLayerH nodes = nullptr; // the same layer in DXF
    OGRSpatialReferenceH system = nullptr;
    QString wkt; // of the first picture
    bool first = true;

    // Runs after a failure as well as after Commit. The dataset is closed before its files are
    // deleted, because closing may still write to them. After a successful Commit only the
    // reference system is left to release.
    ~Gdal() {
        if (dataset)
            GDALClose(dataset);
        if (system)
            OSRDestroySpatialReference(system);
        // Must come before `format` is read and a folder removed: the constructor can throw before
        // it sets the format, and an empty path would make QDir mean the working directory.
        if (part.isEmpty())
            return;
        if (format == Format::Shapefile)
            QDir(part).removeRecursively();
        else
            QFile::remove(part);
    }

    // Drops only the last extension: "roads.v2.shp" gives "roads.v2".
    QString Stem() const { return QFileInfo(path).completeBaseName(); }

    // Makes the layers and their fields once, before the first feature. They wait for the first
    // picture because a layer takes its reference system when it is created; without WKT, `system`
    // stays null and the layers have none.
    void MakeLayers(const Georeference& georeference) {
        if (!georeference.wkt.isEmpty()) {
            system = OSRNewSpatialReference(nullptr);
            QByteArray text = georeference.wkt.toUtf8();
            // The import advances this pointer, while `text` keeps the bytes alive.
            char* cursor = text.data();
            if (OSRImportFromWkt(system, &cursor) != OGRERR_NONE)
                throw Exception(QStringLiteral("The picture's reference system is not one GDAL "
                                               "knows: %1")
                                    .arg(georeference.wkt.left(200)));
            // Coordinates go as x (east), y (north) whatever the system's own axis order.
            OSRSetAxisMappingStrategy(system, OAMS_TRADITIONAL_GIS_ORDER);
        }
        wkt = georeference.wkt;
        // A Shapefile's layers are its files' names.
        const QByteArray linesName =
            format == Format::Shapefile ? QFile::encodeName(Stem()) : "branches";
        // "roads.shp" thus comes with a second set of files, "roads_nodes.shp" and its companions,
        // since a Shapefile holds a single kind of geometry.
        const QByteArray nodesName =
            format == Format::Shapefile ? QFile::encodeName(Stem() + "_nodes") : "nodes";
        // Picture names as they are: a Shapefile's text is Latin-1 unless told otherwise.
        const char* const utf8[] = {"ENCODING=UTF-8", nullptr};
        char** options = format == Format::Shapefile ? const_cast<char**>(utf8) : nullptr;
        // DXF has one layer for lines and points alike, so its geometry type is left open.
        lines = GDALDatasetCreateLayer(dataset, linesName.constData(), system,
                                       format == Format::Dxf ? wkbUnknown : wkbLineString, options);
        if (!lines)
            Fail(QStringLiteral("Cannot make a layer in %1").arg(path));
        if (format == Format::Dxf) { // entities carry only their layer
            // Pointing both names at one layer lets AddPicture store nodes without a special case.
            // The return skips the fields below, as DXF entities have a fixed set.
            nodes = lines;
            return;
        }
        nodes = GDALDatasetCreateLayer(dataset, nodesName.constData(), system, wkbPoint, options);
        if (!nodes)
            Fail(QStringLiteral("Cannot make a layer in %1").arg(path));
        for (OGRLayerH layer : {lines, nodes}) {
            AddField(layer, "picture", OFTString);
            AddField(layer, "kind", OFTString);
            AddField(layer, "component", OFTInteger64);
        }
        AddField(lines, "length", OFTReal);
        AddField(lines, "from", OFTInteger64);
        AddField(lines, "to", OFTInteger64);
        AddField(nodes, "node", OFTInteger64);
        AddField(nodes, "degree", OFTInteger);
    }
};

bool VectorFile::Handles(const QString& path) {
    return FormatOf(path).has_value();
}

// Settles the format and the driver before touching the disk, so an unsupported extension or a
// GDAL without the driver leaves no trace there.
VectorFile::VectorFile(const QString& path) : gdal_(std::make_unique<Gdal>()) {
    GDALAllRegister();
    CPLSetErrorHandler(CPLQuietErrorHandler);
    const std::optional<Format> format = FormatOf(path);
    if (!format)
        throw Exception(QStringLiteral("Lines are written through GDAL as GeoPackage (.gpkg), "
                                       "Shapefile (.shp) or DXF (.dxf), not %1")
                            .arg(QFileInfo(path).fileName()),
                        Exception::Kind::Usage);
    GDALDriverH driver = GDALGetDriverByName(DriverName(*format));
    if (!driver)
        throw Exception(
            QStringLiteral("This GDAL cannot write %1").arg(QLatin1String(DriverName(*format))),
            Exception::Kind::Installation);
    Gdal& g = *gdal_;
    g.format = *format;
    g.path = path;
    const QFileInfo target(path);
    // For process 412, "maps/roads.gpkg" is written as "maps/roads.part-412.gpkg" and
    // "maps/roads.shp" in the folder "maps/roads.part-412". The process id keeps two programs
    // writing the same target apart.
    g.part = target.path() +
             QStringLiteral("/%1.part-%2").arg(target.completeBaseName()).arg(getpid()) +
             (g.format == Format::Shapefile ? QString() : QLatin1Char('.') + target.suffix());
    // Clears what an earlier process with the same id may have left when it was killed.
    if (g.format == Format::Shapefile)
        QDir(g.part).removeRecursively();
    else
        QFile::remove(g.part);
    // Zero width, height and bands with an unknown pixel type ask GDAL for a dataset of vector
    // layers only.
    g.dataset =
        GDALCreate(driver, QFile::encodeName(g.part).constData(), 0, 0, 0, GDT_Unknown, nullptr);
    if (!g.dataset) {
        // Tells the destructor that there is no output of ours to delete.
        g.part.clear();
        Fail(QStringLiteral("Cannot create file %1").arg(path));
    }
}

// Defined here, where Gdal is a complete type, as the unique_ptr needs in order to delete it.
VectorFile::~VectorFile() = default;

void VectorFile::AddPicture(const QString& picture, const Georeference& georeference,
                            const std::vector<VectorLine>& lines,
                            const std::vector<VectorNode>& nodes) {
    Gdal& g = *gdal_;
    if (g.first) {
        // `first` is cleared only after the layers exist, so it also tells Commit whether they
        // still have to be made.
        g.MakeLayers(georeference);
        g.first = false;
    } else if (georeference.wkt != g.wkt) {
        throw Exception(QStringLiteral("%1 is in another reference system than the first "
                                       "picture; their lines cannot share one file")
                            .arg(picture));
    }
    const QByteArray pictureName = picture.toUtf8();
    // Fills what lines and nodes have in common. In DXF the kind becomes the drawing layer, so
    // branches, loops, ends and junctions can be switched on and off apart; the picture's name and
    // the component are dropped there.
    const auto common = [&](OGRFeatureH feature, const QString& kind, qint64 component) {
        if (g.format == Format::Dxf) {
            OGR_F_SetFieldString(feature, OGR_F_GetFieldIndex(feature, "Layer"),
                                 kind.toUtf8().constData());
            return;
        }
        OGR_F_SetFieldString(feature, OGR_F_GetFieldIndex(feature, "picture"),
                             pictureName.constData());
        OGR_F_SetFieldString(feature, OGR_F_GetFieldIndex(feature, "kind"),
                             kind.toUtf8().constData());
        OGR_F_SetFieldInteger64(feature, OGR_F_GetFieldIndex(feature, "component"), component);
    };
    // Picks the setter by the argument's type: a double goes in as a real, anything else as a
    // 64-bit integer, which GDAL narrows for the 32-bit "degree".
    const auto set = [](OGRFeatureH feature, const char* field, auto value) {
        const int index = OGR_F_GetFieldIndex(feature, field);
        if (index < 0) // DXF has none of these
            return;
        if constexpr (std::is_same_v<decltype(value), double>)
            OGR_F_SetFieldDouble(feature, index, value);
        else
            OGR_F_SetFieldInteger64(feature, index, value);
    };
    // Takes over both handles. The feature owns the geometry from the first call on, so destroying
    // the feature frees both, and this happens before the check so that a failed write leaks
    // neither.
    const auto store = [&](OGRLayerH layer, OGRFeatureH feature, OGRGeometryH geometry) {
        OGR_F_SetGeometryDirectly(feature, geometry);
        const OGRErr error = OGR_L_CreateFeature(layer, feature);
        OGR_F_Destroy(feature);
        if (error != OGRERR_NONE)
            Fail(QStringLiteral("Cannot write to %1").arg(g.path));
    };
    // One transaction a picture: a GeoPackage would otherwise commit every feature on its own.
    const bool transaction = GDALDatasetStartTransaction(g.dataset, FALSE) == OGRERR_NONE;
    for (const VectorLine& line : lines) {
        OGRFeatureH feature = OGR_F_Create(OGR_L_GetLayerDefn(g.lines));
        common(feature, line.kind, line.component);
        set(feature, "length", line.length);
        // For a loop both fields stay unset, which is distinct from a node id of 0.
        if (line.from >= 0) {
            set(feature, "from", line.from);
            set(feature, "to", line.to);
        }
        OGRGeometryH geometry = OGR_G_CreateGeometry(wkbLineString);
        // Sizing the line first lets the points be set by index without growing it each time.
        OGR_G_SetPointCount(geometry, static_cast<int>(line.points.size()));
        for (std::size_t i = 0; i < line.points.size(); ++i) {
            // Pixels become map coordinates here; without a georeference Map returns them
            // unchanged.
            const auto [x, y] = georeference.Map(line.points[i][0], line.points[i][1]);
            OGR_G_SetPoint_2D(geometry, static_cast<int>(i), x, y);
        }
        store(g.lines, feature, geometry);
    }
    for (const VectorNode& node : nodes) {
        OGRFeatureH feature = OGR_F_Create(OGR_L_GetLayerDefn(g.nodes));
        common(feature, node.kind, node.component);
        set(feature, "node", node.id);
        set(feature, "degree", qint64(node.degree));
        OGRGeometryH geometry = OGR_G_CreateGeometry(wkbPoint);
        const auto [x, y] = georeference.Map(node.point[0], node.point[1]);
        OGR_G_SetPoint_2D(geometry, 0, x, y);
        store(g.nodes, feature, geometry);
    }
    // A driver without transactions declines the start, and its features were then written
    // directly, so there is nothing to commit. If an exception skips this line, the transaction
    // stays open.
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
    // Reset before the check below can throw, or the destructor would close the dataset a second
    // time.
    g.dataset = nullptr;
    // Warnings count as success; only failures and worse stop the file from being put in place.
    const bool closed = CPLGetLastErrorType() < CE_Failure;
    if (!closed)
        Fail(QStringLiteral("Cannot write to %1").arg(g.path));
    if (g.format != Format::Shapefile) {
        Rename(g.part, g.path);
    } else {
        // The layers were named after the target, so the files in the folder already have their
        // final names and move up one by one, replacing files of the same name.
        const QDir part(g.part);
        const QString folder = QFileInfo(g.path).path();
        for (const QString& name : part.entryList(QDir::Files))
            Rename(part.filePath(name), folder + QLatin1Char('/') + name);
        // Removes the folder only if it is empty, which it is once its files have moved.
        QDir().rmdir(g.part);
    }
    // Comes after the last rename: if one throws, the path is still set and the destructor deletes
    // what remains.
    g.part.clear();
}
