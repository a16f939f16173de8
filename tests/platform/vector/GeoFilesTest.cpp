/*
 * Checks how a picture's place on the map is read and how its lines reach GIS files. GeoTiff makes
 * a small mapped picture and also registers GDAL's drivers; what ReadGeoreference finds in it goes
 * with fixed lines and nodes through WriteLines, and ogrinfo reads the result back. The refusal
 * tests compare messages and then look for leftovers in the scratch folder.
 */
#include "TempFiles.h"
#include "core/Exception.h"
#include "vector/GeoJsonFile.h"
#include "vector/Georeference.h"
#include "vector/VectorFile.h"

#include <QDir>
#include <QProcess>
#include <cmath>
#include <cpl_conv.h>
#include <gdal.h>
#include <gtest/gtest.h>
#include <ogr_api.h>
#include <ogr_srs_api.h>

namespace {

// In GDAL's order: x of the corner, x per column, x per row, then the same for y. The last is
// negative because rows run down while northings grow upwards.
constexpr double kTransform[6] = {500000.0, 2.0, 0.0, 6100000.0, 0.0, -2.0};

// A 20 x 10 GeoTIFF in UTM zone 33 north, 2 m a pixel, as GDAL writes them.
QString GeoTiff(const TempFiles& files) {
    // Drivers can be looked up by name only after this; calling it again for a later test does no
    // harm.
    GDALAllRegister();
    const QString path = files.Path("map.tif");
    GDALDatasetH tiff = GDALCreate(GDALGetDriverByName("GTiff"), path.toUtf8().constData(), 20, 10,
                                   1, GDT_Byte, nullptr);
    double transform[6];
    std::copy(std::begin(kTransform), std::end(kTransform), transform);
    GDALSetGeoTransform(tiff, transform);
    OGRSpatialReferenceH utm = OSRNewSpatialReference(nullptr);
    OSRImportFromEPSG(utm, 32633);
    GDALSetSpatialRef(tiff, utm);
    OSRDestroySpatialReference(utm);
    // Closing writes the tags out, so the path is ready to be read only after this.
    GDALClose(tiff);
    return path;
}

TEST(GeoreferenceTest, ComesFromGeoTiffTagsOrAWorldFile) {
    TempFiles files;
    const Georeference tiff = ReadGeoreference(GeoTiff(files));
    EXPECT_TRUE(tiff.mapped);
    EXPECT_EQ(tiff.transform, std::to_array(kTransform));
    EXPECT_TRUE(tiff.wkt.contains("UTM zone 33N")) << tiff.wkt.toStdString();

    // A world file states the centre of the top-left pixel; GDAL's transform its corner.
    const QString png = files.Write("scan.png", "not read for its pixels");
    // The lines are the x step, two rotation terms, the y step and the centre. Half a pixel back
    // gives the corner: 500001 - 1 = 500000 and 6099999 + 1 = 6100000, the same transform as the
    // GeoTIFF's.
    files.Write("scan.pgw", "2\n0\n0\n-2\n500001\n6099999\n");
    const Georeference world = ReadGeoreference(png);
    EXPECT_TRUE(world.mapped);
    EXPECT_EQ(world.transform, std::to_array(kTransform));
    EXPECT_EQ(world.wkt, "");
    // A .prj beside them names the system, as the GeoTIFF's tags do; GDAL alone skips it.
    files.Write("scan.prj", "EPSG:32633");
    EXPECT_TRUE(ReadGeoreference(png).wkt.contains("UTM zone 33N"));
    files.Write("scan.prj", "GEOGCS[nonsense");
    // Caught by hand and not with EXPECT_THROW, because the message matters too: it must name the
    // .prj and not the picture.
    try {
        ReadGeoreference(png);
        FAIL() << "a .prj that does not parse was taken";
    } catch (const Exception& e) {
        EXPECT_EQ(
            e.Message(),
            QStringLiteral("%1 names no reference system GDAL knows").arg(files.Path("scan.prj")));
    }

    // Having no world file is not an error: the picture is just not mapped.
    EXPECT_FALSE(ReadGeoreference(files.Write("plain.png", "x")).mapped);

    const QString broken = files.Write("broken.jpg", "x");
    // Wrong twice over: the third line is no number, and three more are missing.
    files.Write("broken.jgw", "2\n0\nzero\n");
    try {
        ReadGeoreference(broken);
        FAIL() << "a world file that does not parse was taken";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("World file %1 does not parse: it needs six "
                                              "numbers, one a line")
                                   .arg(files.Path("broken.jgw")));
    }
}

std::vector<VectorLine> Lines() {
    // Points are pixel centres, as in (0.5, 0.5) for the top-left pixel, which lies at 500001
    // 6099999 on the map.
    return {{"branch", 3.0, 1, 0, 1, {{0.5, 0.5}, {3.5, 0.5}}},
            {"loop", 4.0, 2, -1, -1, {{5.5, 5.5}, {6.5, 5.5}, {6.5, 6.5}, {5.5, 5.5}}}};
}
std::vector<VectorNode> Nodes() {
    return {{"end", 1, 1, 0, {0.5, 0.5}}, {"end", 1, 1, 1, {3.5, 0.5}}};
}

// ogrinfo's summary of a file: what a GIS sees.
QString OgrInfo(const QString& path) {
    QProcess ogrinfo;
    // Opens the file read-only and lists each layer with its features, so fields, geometry and
    // reference system all appear in the text.
    ogrinfo.start("ogrinfo", {"-ro", "-al", path});
    ogrinfo.waitForFinished();
    return QString::fromUtf8(ogrinfo.readAllStandardOutput());
}

// Writes the lines of map.tif to `path` through whichever writer takes its format.
void WriteLines(const QString& path, const Georeference& map) {
    // Both writers work in the same order: construct with the final path, add pictures, then
    // Commit. The path must stay empty until Commit, so that nobody finds a half-written file
    // there.
    if (path.endsWith(".geojson")) {
        GeoJsonFile file(path);
        file.AddPicture("map.tif", map, Lines(), Nodes());
        EXPECT_FALSE(QFile::exists(path)) << "visible before it is complete";
        file.Commit();
    } else {
        VectorFile file(path);
        file.AddPicture("map.tif", map, Lines(), Nodes());
        EXPECT_FALSE(QFile::exists(path)) << "visible before it is complete";
        file.Commit();
    }
}

TEST(VectorFileTest, GisReadersFindTheLinesOnTheMap) {
    TempFiles files;
    const Georeference map = ReadGeoreference(GeoTiff(files));
    // The first line's far end, a pixel centre put on the map by GDAL's own transform.
    double x = 0, y = 0;
    double transform[6];
    std::copy(std::begin(kTransform), std::end(kTransform), transform);
    // x = 500000 + 3.5 * 2 = 500007 and y = 6100000 - 0.5 * 2 = 6099999.
    GDALApplyGeoTransform(transform, 3.5, 0.5, &x, &y);
    // The 'f' format with no decimals keeps large coordinates out of exponent notation, so the
    // text can match ogrinfo's.
    const QString firstLine =
        QStringLiteral("LINESTRING (500001 6099999,%1 %2)").arg(x, 0, 'f', 0).arg(y, 0, 'f', 0);
    const struct {
        const char* name;
        // A Shapefile holds one kind of geometry, so its points go to a second file beside the
        // lines.
        const char* nodes; // the file holding the nodes
        bool fields;       // DXF has only layers
        bool system;       // nor has it a reference system
    } formats[] = {
        {"lines.geojson", "lines.geojson", true, true},
        {"lines.gpkg", "lines.gpkg", true, true},
        {"lines.shp", "lines_nodes.shp", true, true},
        {"lines.dxf", "lines.dxf", false, false},
    };
    for (const auto& format : formats) {
        SCOPED_TRACE(format.name);
        const QString path = files.Path(format.name);
        WriteLines(path, map);
        const QString info = OgrInfo(path);
        EXPECT_TRUE(info.contains(firstLine)) << info.toStdString();
        EXPECT_EQ(info.contains("UTM zone 33N"), format.system) << info.toStdString();
        // Without fields, DXF carries the kind of a line as the name of its layer.
        EXPECT_TRUE(info.contains(format.fields ? "kind (String) = loop" : "Layer (String) = loop"))
            << info.toStdString();
        // The node at the first line's far end, on the same map position as that line's last
        // point.
        EXPECT_TRUE(OgrInfo(files.Path(format.nodes)).contains("POINT (500007 6099999)"));
        EXPECT_EQ(info.contains("picture (String) = map.tif"), format.fields);
        // Working files would match this pattern; hidden ones are asked for as well, so that none
        // is overlooked.
        EXPECT_EQ(QDir(files.Path("")).entryList({"*.part-*"}, QDir::AllEntries | QDir::Hidden),
                  QStringList());
    }
    // A Shapefile's text is UTF-8, and says so.
    EXPECT_EQ(TempFiles::Read(files.Path("lines.cpg")), "UTF-8");
}

TEST(VectorFileTest, RefusesWhatItCannotWrite) {
    TempFiles files;
    // Turns a call into the text of the Exception it throws, or "no exception" if it returns.
    // Other exception types pass through and fail the test.
    const auto message = [](auto&& call) {
        try {
            call();
        } catch (const Exception& e) {
            return e.Message().toStdString();
        }
        return std::string("no exception");
    };
    // The constructor refuses the extension by itself, before any picture is added.
    EXPECT_EQ(message([&] { VectorFile(files.Path("lines.kml")); }),
              "Lines are written through GDAL as GeoPackage (.gpkg), Shapefile (.shp) or DXF "
              "(.dxf), not lines.kml");
    Georeference unknown;
    unknown.mapped = true;
    unknown.wkt = "PROJCS[\"made up\", nonsense]";
    // Searching backwards from position 0 can match only at the start, so 0 means that the message
    // begins with these words; what follows them is left open.
    for (const char* name : {"a.geojson", "a.gpkg"})
        EXPECT_EQ(message([&] {
                      WriteLines(files.Path(name), unknown);
                  }).rfind("The picture's reference system is not one GDAL knows", 0),
                  0u)
            << name;
    // A system GDAL knows but no authority names: GeoJSON cannot record it, GeoPackage can.
    Georeference custom = ReadGeoreference(GeoTiff(files));
    // A transverse Mercator about 17.3 degrees east is valid but is no UTM zone's: zone 33 is
    // centred on 15.
    OGRSpatialReferenceH local = OSRNewSpatialReference(nullptr);
    OSRImportFromProj4(local, "+proj=tmerc +lon_0=17.3 +k=1 +x_0=0 +y_0=0 +ellps=GRS80");
    char* wkt = nullptr;
    OSRExportToWkt(local, &wkt);
    custom.wkt = QString::fromUtf8(wkt);
    // OSRExportToWkt allocates the text and leaves it to the caller, so it is freed once the
    // QString has its copy.
    CPLFree(wkt);
    OSRDestroySpatialReference(local);
    EXPECT_EQ(message([&] { WriteLines(files.Path("c.geojson"), custom); }),
              "The picture's reference system has no EPSG code, which GeoJSON needs to name it; "
              "write the lines as GeoPackage (.gpkg) or Shapefile (.shp)");
    // This write succeeds, which is why c.gpkg is in the folder at the end and c.geojson is not.
    EXPECT_EQ(message([&] { WriteLines(files.Path("c.gpkg"), custom); }), "no exception");

    const Georeference map = ReadGeoreference(GeoTiff(files));
    for (const char* name : {"b.geojson", "b.gpkg"}) {
        SCOPED_TRACE(name);
        // Something already at the target path, to show that a failed write does not replace it.
        files.Write(name, "earlier lines");
        // The writer is taken by value, so it is destroyed while the exception leaves the lambda,
        // without Commit and before the folder is inspected. The second picture has an empty
        // Georeference, which differs from the map's.
        const auto twoSystems = [&](auto file) {
            file.AddPicture("map.tif", map, Lines(), Nodes());
            file.AddPicture("plain.png", Georeference(), Lines(), Nodes());
        };
        EXPECT_EQ(message([&] {
                      if (QString(name).endsWith(".geojson"))
                          twoSystems(GeoJsonFile(files.Path(name)));
                      else
                          twoSystems(VectorFile(files.Path(name)));
                  }),
                  "plain.png is in another reference system than the first picture; their lines "
                  "cannot share one file");
        // Nothing was left behind by the failure, and the earlier file stands.
        EXPECT_EQ(TempFiles::Read(files.Path(name)), "earlier lines");
    }
    // The whole folder, hidden files included and sorted by name: the refused a.* files and
    // c.geojson left no trace.
    EXPECT_EQ(
        QDir(files.Path("")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
        (QStringList{"b.geojson", "b.gpkg", "c.gpkg", "map.tif"}));
}

} // namespace
