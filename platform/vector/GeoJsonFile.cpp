/*
 * Builds the GeoJSON text by hand in a buffer and hands it to a QSaveFile about a megabyte at a
 * time. The first picture opens the collection and fixes its reference system, and later pictures
 * must carry the same WKT text; Commit closes the collection, opening it first if no picture came.
 * Whether the header is out and whether a comma is due are kept across pictures, so the features
 * of all of them form one array. Until Commit succeeds, nothing appears under the target's name.
 */
#include "vector/GeoJsonFile.h"

#include "core/Exception.h"

#include <charconv>
#include <memory>
#include <ogr_srs_api.h>
#include <string_view>

namespace {

// Tested after each whole feature, so the buffer can exceed this by the length of one feature; it
// spares a write per feature.
constexpr qsizetype kFlushAt = 1 << 20;

void AppendNumber(QByteArray& out, double value) {
    char text[32];
    const char* end = std::to_chars(text, text + sizeof text, value).ptr;
    out.append(text, end - text);
}

// A real that reads back as one: readers type a property by its values, and 51 is an integer.
void AppendReal(QByteArray& out, double value) {
    char text[32];
    const char* end = std::to_chars(text, text + sizeof text, value).ptr;
    out.append(text, end - text);
    // 51 comes out as "51" and becomes "51.0", while "51.5" and "1e+20" already read as reals.
    if (std::string_view(text, end - text).find_first_of(".e") == std::string_view::npos)
        out += ".0";
}

void AppendInteger(QByteArray& out, qint64 value) {
    // The longest qint64 has 20 characters with its sign.
    char text[24];
    const char* end = std::to_chars(text, text + sizeof text, value).ptr;
    out.append(text, end - text);
}

void AppendString(QByteArray& out, const QString& value) {
    out += '"';
    for (const char c : value.toUtf8()) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            out += QByteArray("\\u00") +
                   QByteArray::number(static_cast<unsigned char>(c), 16).rightJustified(2, '0');
        } else {
            out += c;
        }
    }
    out += '"';
}

void AppendPoint(QByteArray& out, const Georeference& georeference,
                 const std::array<double, 2>& point) {
    const auto [x, y] = georeference.Map(point[0], point[1]);
    out += '[';
    AppendNumber(out, x);
    out += ',';
    AppendNumber(out, y);
    out += ']';
}

// The `crs` member naming `wkt`'s system as GDAL's GeoJSON reader takes it. Throws for a system
// GDAL does not know or that no authority names, which GeoJSON cannot record.
QByteArray ReferenceSystemMember(const QString& wkt) {
    // Owned from the start, so that both throws below release it.
    const std::unique_ptr<void, void (*)(OGRSpatialReferenceH)> system(
        OSRNewSpatialReference(nullptr), OSRDestroySpatialReference);
    QByteArray text = wkt.toUtf8();
    // The import moves this pointer along as it parses, so it is kept apart from `text`, which
    // owns the bytes.
    char* cursor = text.data();
    if (OSRImportFromWkt(system.get(), &cursor) != OGRERR_NONE)
        throw Exception(QStringLiteral("The picture's reference system is not one GDAL knows: %1")
                            .arg(wkt.left(200)));
    // The result is not needed: if no code is found, the authority or code stays null and is
    // caught below.
    OSRAutoIdentifyEPSG(system.get());
    const char* authority = OSRGetAuthorityName(system.get(), nullptr);
    const char* code = OSRGetAuthorityCode(system.get(), nullptr);
    if (!authority || !code)
        throw Exception(QStringLiteral("The picture's reference system has no EPSG code, which "
                                       "GeoJSON needs to name it; write the lines as GeoPackage "
                                       "(.gpkg) or Shapefile (.shp)"),
                        Exception::Kind::Usage);
    // EPSG states 4326 with latitude first, but points are written x first, which is what CRS84
    // means. Other systems keep their code: EPSG and 25832 give "urn:ogc:def:crs:EPSG::25832".
    const QByteArray name = QByteArray(authority) == "EPSG" && QByteArray(code) == "4326"
                                ? QByteArray("urn:ogc:def:crs:OGC:1.3:CRS84") // x is longitude
                                : "urn:ogc:def:crs:" + QByteArray(authority) + "::" + code;
    return "\"crs\":{\"type\":\"name\",\"properties\":{\"name\":\"" + name + "\"}},\n";
}

} // namespace

// QSaveFile writes to a temporary file and drops it if the object goes away without a commit, so
// an exception later on leaves an existing file as it was.
GeoJsonFile::GeoJsonFile(const QString& path) : file_(path) {
    if (!file_.open(QIODevice::WriteOnly))
        throw Exception(QStringLiteral("Cannot create file %1: %2").arg(path, file_.errorString()),
                        Exception::Kind::File);
}

// Assigns the buffer and sets `begun_` last: if the reference system is refused, the file still
// counts as not begun and the next call starts the header afresh.
void GeoJsonFile::Begin(const Georeference& georeference) {
    buffer_ = "{\"type\":\"FeatureCollection\",\"name\":\"skeleton\",\n";
    if (!georeference.wkt.isEmpty())
        buffer_ += ReferenceSystemMember(georeference.wkt);
    buffer_ += "\"features\":[";
    wkt_ = georeference.wkt;
    begun_ = true;
}

void GeoJsonFile::Write(const QByteArray& text) {
    if (file_.write(text) != text.size())
        throw Exception(
            QStringLiteral("Cannot write to %1: %2").arg(file_.fileName(), file_.errorString()),
            Exception::Kind::File);
}

void GeoJsonFile::AddPicture(const QString& picture, const Georeference& georeference,
                             const std::vector<VectorLine>& lines,
                             const std::vector<VectorNode>& nodes) {
    if (!begun_)
        Begin(georeference);
    else if (georeference.wkt != wkt_)
        throw Exception(QStringLiteral("%1 is in another reference system than the first "
                                       "picture; their lines cannot share one file")
                            .arg(picture));
    QByteArray common; // the properties every feature of the picture starts with
    common += "\"properties\":{\"picture\":";
    AppendString(common, picture);
    // Starts a feature and leaves its "properties" object open for the caller to add members and
    // close. The separator goes before a feature, not after it, since JSON allows no comma behind
    // the last one.
    const auto begin = [&](const QString& kind, qint64 component) {
        buffer_ += firstFeature_ ? "\n" : ",\n";
        firstFeature_ = false;
        buffer_ += "{\"type\":\"Feature\",";
        buffer_ += common;
        buffer_ += ",\"kind\":";
        AppendString(buffer_, kind);
        buffer_ += ",\"component\":";
        AppendInteger(buffer_, component);
    };
    const auto flush = [&] {
        if (buffer_.size() >= kFlushAt) {
            Write(buffer_);
            buffer_.clear();
        }
    };
    for (const VectorLine& line : lines) {
        begin(line.kind, line.component);
        buffer_ += ",\"length\":";
        AppendReal(buffer_, line.length);
        // A loop has no end nodes, so both members are left out rather than written as -1.
        if (line.from >= 0) {
            buffer_ += ",\"from\":";
            AppendInteger(buffer_, line.from);
            buffer_ += ",\"to\":";
            AppendInteger(buffer_, line.to);
        }
        buffer_ += "},\"geometry\":{\"type\":\"LineString\",\"coordinates\":[";
        for (std::size_t i = 0; i < line.points.size(); ++i) {
            if (i > 0)
                buffer_ += ',';
            AppendPoint(buffer_, georeference, line.points[i]);
        }
        buffer_ += "]}}";
        flush();
    }
    for (const VectorNode& node : nodes) {
        begin(node.kind, node.component);
        buffer_ += ",\"node\":";
        AppendInteger(buffer_, node.id);
        buffer_ += ",\"degree\":";
        AppendInteger(buffer_, node.degree);
        buffer_ += "},\"geometry\":{\"type\":\"Point\",\"coordinates\":";
        AppendPoint(buffer_, georeference, node.point);
        buffer_ += "}}";
        flush();
    }
}

void GeoJsonFile::Commit() {
    if (!begun_) // no picture: an empty collection
        Begin(Georeference());
    // Ends the array and the collection that Begin opened, then writes whatever stayed below the
    // flush limit.
    buffer_ += "\n]}\n";
    Write(buffer_);
    buffer_.clear();
    if (!file_.commit())
        throw Exception(
            QStringLiteral("Cannot create file %1: %2").arg(file_.fileName(), file_.errorString()),
            Exception::Kind::File);
}
