#include "TempFiles.h"
#include "core/Exception.h"
#include "vector/Georeference.h"
#include "vector/VectorFile.h"

#include <QDir>
#include <QProcess>
#include <cmath>
#include <gdal.h>
#include <gtest/gtest.h>
#include <ogr_api.h>
#include <ogr_srs_api.h>

namespace {

constexpr double kTransform[6] = {500000.0, 2.0, 0.0, 6100000.0, 0.0, -2.0};

// A 20 x 10 GeoTIFF in UTM zone 33 north, 2 m a pixel, as GDAL writes them.
QString GeoTiff(const TempFiles& files) {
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
    files.Write("scan.pgw", "2\n0\n0\n-2\n500001\n6099999\n");
    const Georeference world = ReadGeoreference(png);
    EXPECT_TRUE(world.mapped);
    EXPECT_EQ(world.transform, std::to_array(kTransform));

    EXPECT_FALSE(ReadGeoreference(files.Write("plain.png", "x")).mapped);

    const QString broken = files.Write("broken.jpg", "x");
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
    return {{"branch", 3.0, 1, 0, 1, {{0.5, 0.5}, {3.5, 0.5}}},
            {"loop", 4.0, 2, -1, -1, {{5.5, 5.5}, {6.5, 5.5}, {6.5, 6.5}, {5.5, 5.5}}}};
}
std::vector<VectorNode> Nodes() {
    return {{"end", 1, 1, 0, {0.5, 0.5}}, {"end", 1, 1, 1, {3.5, 0.5}}};
}

// ogrinfo's summary of a file: what a GIS sees.
QString OgrInfo(const QString& path) {
    QProcess ogrinfo;
    ogrinfo.start("ogrinfo", {"-ro", "-al", path});
    ogrinfo.waitForFinished();
    return QString::fromUtf8(ogrinfo.readAllStandardOutput());
}

TEST(VectorFileTest, GisReadersFindTheLinesOnTheMap) {
    TempFiles files;
    const Georeference map = ReadGeoreference(GeoTiff(files));
    for (const char* name : {"lines.geojson", "lines.gpkg"}) {
        SCOPED_TRACE(name);
        const QString path = files.Path(name);
        VectorFile file(path);
        file.AddPicture("map.tif", map, Lines(), Nodes());
        EXPECT_FALSE(QFile::exists(path)) << "visible before it is complete";
        file.Commit();
        const QString info = OgrInfo(path);
        // The first line's ends, pixel centres put on the map by GDAL's own transform.
        double x = 0, y = 0;
        double transform[6];
        std::copy(std::begin(kTransform), std::end(kTransform), transform);
        GDALApplyGeoTransform(transform, 3.5, 0.5, &x, &y);
        EXPECT_TRUE(info.contains(QStringLiteral("LINESTRING (500001 6099999,%1 %2)")
                                      .arg(x, 0, 'f', 0)
                                      .arg(y, 0, 'f', 0)))
            << info.toStdString();
        EXPECT_TRUE(info.contains("UTM zone 33N")) << info.toStdString();
        EXPECT_TRUE(info.contains("kind (String) = loop")) << info.toStdString();
        EXPECT_TRUE(info.contains("POINT (500007 6099999)")) << info.toStdString();
        EXPECT_TRUE(info.contains("picture (String) = map.tif"));
        EXPECT_EQ(QDir(files.Path("")).entryList({"*.part-*"}, QDir::Files | QDir::Hidden),
                  QStringList());
    }
}

TEST(VectorFileTest, RefusesWhatItCannotWrite) {
    TempFiles files;
    const auto message = [](auto&& call) {
        try {
            call();
        } catch (const Exception& e) {
            return e.Message().toStdString();
        }
        return std::string("no exception");
    };
    EXPECT_EQ(message([&] { VectorFile(files.Path("lines.kml")); }),
              "Lines are written as GeoJSON (.geojson) or GeoPackage (.gpkg), not lines.kml");
    Georeference unknown;
    unknown.mapped = true;
    unknown.wkt = "PROJCS[\"made up\", nonsense]";
    EXPECT_EQ(
        message([&] {
            VectorFile(files.Path("a.geojson")).AddPicture("x.tif", unknown, Lines(), Nodes());
        }).rfind("The picture's reference system is not one GDAL knows", 0),
        0u);
    const Georeference map = ReadGeoreference(GeoTiff(files));
    files.Write("b.geojson", "earlier lines");
    EXPECT_EQ(message([&] {
                  VectorFile file(files.Path("b.geojson"));
                  file.AddPicture("map.tif", map, Lines(), Nodes());
                  file.AddPicture("plain.png", Georeference(), Lines(), Nodes());
              }),
              "plain.png is in another reference system than the first picture; their lines "
              "cannot share one file");
    // Nothing was left behind by the failures, and the earlier file stands.
    EXPECT_EQ(QDir(files.Path("")).entryList(QDir::Files), (QStringList{"b.geojson", "map.tif"}));
    EXPECT_EQ(TempFiles::Read(files.Path("b.geojson")), "earlier lines");
}

} // namespace
