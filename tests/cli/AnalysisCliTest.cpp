#include "RunSkeletonize.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <numbers>

namespace {

// The rows of a CSV table without quoted fields, header first.
QList<QStringList> ReadTable(const QString& path) {
    QFile file(path);
    QList<QStringList> rows;
    if (!file.open(QIODevice::ReadOnly))
        return rows;
    for (const QByteArray& line : file.readAll().split('\n'))
        if (!line.isEmpty())
            rows << QString::fromUtf8(line).split(QLatin1Char(','));
    return rows;
}

// White where `inside` holds for the pixel's centre, black elsewhere.
QImage Picture(int width, int height, const std::function<bool(double, double)>& inside) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, inside(x + 0.5, y + 0.5) ? 0xFFFFFFFFu : 0xFF000000u);
    return image;
}

bool InBox(double x, double y, double left, double top, double width, double height) {
    return x >= left && x < left + width && y >= top && y < top + height;
}

// Within radius of the segment a-b.
bool InStroke(double x, double y, double ax, double ay, double bx, double by, double radius) {
    const double dx = bx - ax, dy = by - ay;
    const double t = std::clamp(((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
    return std::hypot(x - ax - t * dx, y - ay - t * dy) <= radius;
}

struct Fixture {
    const char* name;
    QImage picture;
    const char* prune;   // nullptr: none
    QStringList figures; // components to isolated loops
};

// Pictures whose figures are known, as the engine's own tests have them.
std::vector<Fixture> Fixtures() {
    return {
        {"stroke",
         Picture(200, 180,
                 [](double x, double y) {
                     return InStroke(x, y, 20, 20, 180, 160, 4.5); // 9 wide, slope 7/8
                 }),
         nullptr,
         {"1", "2", "0", "1", "0", "0"}},
        {"plus",
         Picture(160, 160,
                 [](double x, double y) {
                     return InBox(x, y, 20, 72, 120, 15) || InBox(x, y, 72, 20, 15, 120);
                 }),
         "5",
         {"1", "4", "1", "4", "0", "0"}},
        {"tee",
         Picture(160, 160,
                 [](double x, double y) {
                     return InBox(x, y, 20, 20, 120, 15) || InBox(x, y, 72, 20, 15, 120);
                 }),
         "5",
         {"1", "3", "1", "3", "0", "0"}},
        {"ring",
         Picture(200, 200,
                 [](double x, double y) {
                     const double r = std::hypot(x - 100, y - 100);
                     return r >= 60 && r <= 80;
                 }),
         nullptr,
         {"1", "0", "0", "0", "1", "1"}},
        {"two-strokes-and-a-pixel",
         Picture(200, 120,
                 [](double x, double y) {
                     return InBox(x, y, 10, 10, 150, 9) || InStroke(x, y, 20, 40, 170, 100, 5) ||
                            InBox(x, y, 190, 110, 1, 1);
                 }),
         "5",
         {"3", "4", "0", "2", "0", "0"}},
        // A loop through a junction is no isolated loop, yet one loop.
        {"ring-with-a-tail",
         Picture(220, 200,
                 [](double x, double y) {
                     const double r = std::hypot(x - 100, y - 100);
                     return (r >= 40 && r <= 56) || InBox(x, y, 150, 94, 50, 13);
                 }),
         nullptr,
         {"1", "1", "1", "2", "1", "0"}},
    };
}

class AnalysisCli : public testing::Test {
protected:
    QString Path(const QString& name) const { return dir_.filePath(name); }

private:
    QTemporaryDir dir_;
};

TEST_F(AnalysisCli, StatsOfPicturesWithKnownFigures) {
    for (const Fixture& fixture : Fixtures()) {
        SCOPED_TRACE(fixture.name);
        const QString picture = Path(QString::fromLatin1(fixture.name) + ".png");
        ASSERT_TRUE(fixture.picture.save(picture));
        QStringList arguments{picture,           "-o",         Path("out/"),        "--stats",
                              Path("stats.csv"), "--branches", Path("branches.csv")};
        if (fixture.prune)
            arguments << "--prune" << fixture.prune;

        const Outcome run = RunSkeletonize(arguments);

        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        const QList<QStringList> stats = ReadTable(Path("stats.csv"));
        ASSERT_EQ(stats.size(), 2);
        EXPECT_EQ(stats[0].join(','), "picture,components,endpoints,junctions,branches,loops,"
                                      "isolated_loops,length,erased_pieces");
        EXPECT_EQ(stats[1][0], picture);
        EXPECT_EQ(stats[1].mid(1, 6), fixture.figures);
        const double length = stats[1][7].toDouble();
        const QList<QStringList> branches = ReadTable(Path("branches.csv"));
        if (QLatin1String(fixture.name) == QLatin1String("stroke")) {
            // Steps of 1 and 1.414 run a little long on slopes.
            const double ends = std::hypot(branches[1][4].toDouble() - branches[1][7].toDouble(),
                                           branches[1][5].toDouble() - branches[1][8].toDouble());
            EXPECT_GE(length, ends);
            EXPECT_LE(length, 1.04 * ends);
        }
        if (QLatin1String(fixture.name) == QLatin1String("ring")) {
            const double circle = 2 * std::numbers::pi * 70;
            EXPECT_GE(length, 0.97 * circle);
            EXPECT_LE(length, 1.08 * circle);
            ASSERT_EQ(branches.size(), 2);
            EXPECT_EQ(branches[1][3], "cycle");
        }
        double sum = 0;
        for (qsizetype row = 1; row < branches.size(); ++row)
            sum += branches[row][9].toDouble();
        EXPECT_NEAR(sum, length, 0.001 * static_cast<double>(branches.size()));
    }
}

// A bar with a short bump, whose skeleton has a spur towards the bump.
QImage BarWithABump() {
    return Picture(120, 60, [](double x, double y) {
        return InBox(x, y, 10, 20, 100, 16) || InBox(x, y, 50, 12, 8, 8);
    });
}

qsizetype CountPixels(const QImage& image, QRgb colour) {
    qsizetype count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += image.pixel(x, y) == colour;
    return count;
}

TEST_F(AnalysisCli, OnlyPruningChangesTheDrawnSkeletonInEveryStyleAndFormat) {
    const QString picture = Path("bar.png");
    ASSERT_TRUE(BarWithABump().save(picture));
    ASSERT_EQ(
        RunSkeletonize({picture, "-o", Path("plain.png"), "--stats", Path("plain.csv")}).exitCode,
        0);
    // Measuring alone leaves the drawing as the window's.
    ASSERT_EQ(RunSkeletonize({picture, "-o", Path("window.png")}).exitCode, 0);
    EXPECT_EQ(QImage(Path("plain.png")), QImage(Path("window.png")));
    const qsizetype plainRed = CountPixels(QImage(Path("plain.png")), 0xFFFF0000u);
    ASSERT_EQ(ReadTable(Path("plain.csv"))[1][2], "3"); // the two ends and the spur's

    const struct {
        const char* style;
        const char* output;
        QRgb skeleton;
    } rows[] = {
        {"red", "pruned.bmp", 0xFFFF0000u},
        {"mask", "pruned.tiff", 0xFFFFFFFFu},
        {"overlay", "pruned.png", 0xFFFF0000u},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.style);
        const QString stats = Path(QStringLiteral("%1.csv").arg(row.style));
        const Outcome run = RunSkeletonize({picture, "-o", Path(row.output), "--style", row.style,
                                            "--prune", "20", "--stats", stats});
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        EXPECT_EQ(ReadTable(stats)[1].mid(1, 5), (QStringList{"1", "2", "0", "1", "0"}));
        const qsizetype pruned = CountPixels(QImage(Path(row.output)), row.skeleton);
        EXPECT_GT(pruned, 80);
        EXPECT_LT(pruned, plainRed);
    }
}

// Full stops as 2 x 2 blocks, one touching the corner, and a bar that
// thins to a line of its own.
TEST_F(AnalysisCli, ErasedPiecesAreCountedAndKeptWhenAsked) {
    QImage picture(40, 12, QImage::Format_RGB32);
    picture.fill(Qt::black);
    QPainter painter(&picture);
    for (const QRect block : {QRect(0, 0, 2, 2), QRect(10, 5, 2, 2), QRect(38, 10, 2, 2)})
        painter.fillRect(block, Qt::white);
    painter.fillRect(QRect(20, 4, 12, 3), Qt::white);
    painter.end();
    const QString input = Path("stops.png");
    ASSERT_TRUE(picture.save(input));

    const Outcome plain = RunSkeletonize(
        {input, "-o", Path("plain.png"), "--style", "mask", "--stats", Path("plain.csv")});
    const Outcome kept = RunSkeletonize({input, "-o", Path("kept.png"), "--style", "mask",
                                         "--stats", Path("kept.csv"), "--keep-pieces"});

    ASSERT_EQ(plain.exitCode, 0) << plain.err.toStdString();
    EXPECT_TRUE(plain.err.contains("3 pieces were erased entirely by the thinning"))
        << plain.err.toStdString();
    EXPECT_TRUE(plain.err.contains("--keep-pieces")) << plain.err.toStdString();
    EXPECT_EQ(ReadTable(Path("plain.csv"))[1][1], "1") << "components";
    EXPECT_EQ(ReadTable(Path("plain.csv"))[1][8], "3") << "erased_pieces";
    ASSERT_EQ(kept.exitCode, 0) << kept.err.toStdString();
    EXPECT_FALSE(kept.err.contains("erased")) << kept.err.toStdString();
    EXPECT_EQ(ReadTable(Path("kept.csv"))[1][1], "4") << "components";
    EXPECT_EQ(ReadTable(Path("kept.csv"))[1][8], "3") << "erased_pieces";
    const QImage mask(Path("kept.png"));
    const QImage without(Path("plain.png"));
    for (const QPoint cell : {QPoint(0, 0), QPoint(10, 5), QPoint(38, 10)}) {
        EXPECT_EQ(qGray(mask.pixel(cell)), 255) << cell.x() << "," << cell.y();
        EXPECT_EQ(qGray(without.pixel(cell)), 0) << cell.x() << "," << cell.y();
    }
}

TEST_F(AnalysisCli, TablesListThePicturesThatSucceededInTheirOrder) {
    const QString first = Path("first.png"), broken = Path("broken.png"), last = Path("last.png");
    ASSERT_TRUE(BarWithABump().save(first));
    ASSERT_TRUE(BarWithABump().mirrored(true, false).save(last));
    QFile file(broken);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a picture");
    file.close();

    const Outcome run =
        RunSkeletonize({first, broken, last, "-o", Path("out"), "-j", "2", "--stats",
                        Path("stats.csv"), "--branches", Path("branches.csv")});

    EXPECT_EQ(run.exitCode, 1);
    const QList<QStringList> stats = ReadTable(Path("stats.csv"));
    ASSERT_EQ(stats.size(), 3);
    EXPECT_EQ(stats[1][0], first);
    EXPECT_EQ(stats[2][0], last);
    const QList<QStringList> branches = ReadTable(Path("branches.csv"));
    ASSERT_EQ(branches.size(), 7);
    EXPECT_EQ(branches[0].join(','),
              "picture,component,branch,from_kind,from_x,from_y,to_kind,to_x,to_y,length");
    EXPECT_EQ(branches[1].mid(0, 3), (QStringList{first, "1", "1"}));
    EXPECT_EQ(branches[4].mid(0, 3), (QStringList{last, "1", "1"}));
}

TEST_F(AnalysisCli, MistakesAreReported) {
    const QString picture = Path("bar.png");
    ASSERT_TRUE(BarWithABump().save(picture));
    for (const char* length : {"0", "-2", "ten", "nan"}) {
        SCOPED_TRACE(length);
        const Outcome run = RunSkeletonize({picture, "-o", Path("out.bmp"), "--prune", length});
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_TRUE(run.err.contains("invalid prune length")) << run.err.toStdString();
        EXPECT_FALSE(QFile::exists(Path("out.bmp")));
    }

    // Found before any picture is read, so nothing is written.
    const QString unwritable = picture + "/stats.csv";
    const Outcome run = RunSkeletonize({picture, "-o", Path("out.bmp"), "--stats", unwritable});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains("Cannot create folder " + picture)) << run.err.toStdString();
    EXPECT_FALSE(QFile::exists(Path("out.bmp")));
}

} // namespace

namespace {

// ogrinfo's listing of a file's features: what a GIS reads.
QString OgrInfo(const QString& path) {
    QProcess ogrinfo;
    ogrinfo.start(QStringLiteral("ogrinfo"), {"-ro", "-al", path});
    ogrinfo.waitForFinished(-1);
    return QString::fromUtf8(ogrinfo.readAllStandardOutput());
}

TEST_F(AnalysisCli, LinesAreTheBranchesOfTheTablesAndLandOnTheMap) {
    const std::vector<Fixture> fixtures = Fixtures();
    const Fixture& plus = fixtures[1];
    const QString picture = Path("plus.png");
    ASSERT_TRUE(plus.picture.save(picture));
    // A world file: 2 m a pixel, the top-left pixel's centre at (500001, 6099999).
    QFile world(Path("plus.pgw"));
    ASSERT_TRUE(world.open(QIODevice::WriteOnly));
    world.write("2\n0\n0\n-2\n500001\n6099999\n");
    world.close();
    ASSERT_EQ(RunSkeletonize({picture, "-o", Path("out.png"), "--branches", Path("b.csv"),
                              "--lines", Path("plus.geojson")})
                  .exitCode,
              0);
    const QList<QStringList> branches = ReadTable(Path("b.csv"));
    const QString info = OgrInfo(Path("plus.geojson"));
    EXPECT_EQ(info.count("LINESTRING"), branches.size() - 1);
    EXPECT_EQ(info.count("POINT"), 5) << "4 end points and a junction";
    // Pieces numbered from 1, as the tables number them, lines and points alike.
    EXPECT_EQ(info.count(QRegularExpression(QStringLiteral("component \\(Integer(64)?\\) = 1\n"))),
              info.count("LINESTRING") + 5);
    // Each branch's length, as the table rounds it.
    QStringList lengths, tableLengths;
    static const QRegularExpression length(QStringLiteral("length \\(Real\\) = ([0-9.]+)"));
    for (const QRegularExpressionMatch& found : length.globalMatch(info))
        lengths << QString::number(found.captured(1).toDouble(), 'f', 3);
    for (const QStringList& row : branches.mid(1)) {
        tableLengths << row[9];
        // Its end point, placed on the map.
        const int end = row[3] == QLatin1String("end") ? 4 : 7;
        const double x = 500000 + 2 * (row[end].toDouble() + 0.5);
        const double y = 6100000 - 2 * (row[end + 1].toDouble() + 0.5);
        EXPECT_TRUE(
            info.contains(QStringLiteral("POINT (%1 %2)").arg(x, 0, 'f', 0).arg(y, 0, 'f', 0)))
            << x << " " << y;
    }
    lengths.sort();
    tableLengths.sort();
    EXPECT_EQ(lengths, tableLengths);

    ASSERT_EQ(RunSkeletonize(
                  {picture, "-o", Path("out.png"), "--lines", Path("plus.svg"), "--simplify", "1"})
                  .exitCode,
              0);
    QFile svg(Path("plus.svg"));
    ASSERT_TRUE(svg.open(QIODevice::ReadOnly));
    const QByteArray drawing = svg.readAll();
    EXPECT_EQ(drawing.count("<polyline"), branches.size() - 1);
    EXPECT_TRUE(drawing.contains("viewBox=\"0 0 160 160\""));
}

TEST_F(AnalysisCli, LinesFilesThatCannotBeAreRefused) {
    const QString picture = Path("plus.png");
    ASSERT_TRUE(Fixtures()[1].picture.save(picture));
    QFile earlier(Path("lines.svg"));
    ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
    earlier.write("earlier lines");
    earlier.close();
    const struct {
        QStringList arguments;
        int exitCode;
        const char* says;
    } rows[] = {
        {{"--lines", Path("lines.kml")}, 2, "lines are written as GeoJSON (.geojson)"},
        {{"--simplify", "2"}, 2, "--simplify simplifies the lines of --lines"},
        {{"--smooth"}, 2, "--smooth smooths the lines of --lines"},
        {{"--lines", Path("l.svg"), "--simplify", "-1"}, 2, "invalid tolerance '-1'"},
        {{"--lines", Path("lines.svg"), picture},
         1,
         "an SVG, GraphML or DXF lines file holds one picture's lines, and 2 pictures were"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.says);
        const Outcome refused =
            RunSkeletonize(QStringList{picture, "-o", Path("out")} + row.arguments);
        EXPECT_EQ(refused.exitCode, row.exitCode);
        EXPECT_TRUE(refused.err.contains(row.says)) << refused.err.toStdString();
    }
    QFile kept(Path("lines.svg"));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "earlier lines") << "an earlier lines file was replaced";
}

} // namespace
