/*
 * Runs the skeletonize command on small synthetic volumes and checks its exit codes, messages and
 * written files. The grey values come from one formula, Grey, which is used both to write the
 * input pictures and to build the expected skeleton directly with the engine, so the two can be
 * compared voxel by voxel. Results are read back through libtiff into the same volume type the
 * engine uses. The failing cases check that exit code 1 goes with input that is not a volume and 2
 * with wrong options, and that no result is left behind.
 */
#include "RunSkeletonize.h"
#include "TiffBuilder.h"
#include "VolumeSkeletonAnalysis.h"
#include "VolumeThinning.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>
#include <tiffio.h>
#include <vector>

namespace {

// An ASSERT in a helper ends only the helper, not the test that called it: a file that cannot be
// opened is recorded as a failure and the test runs on. The QFile closes, and so flushes, when the
// helper returns, before the command reads the file.
void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// 70 columns fill one word of 64 and 6 bits of a second, so a row does not end on a word boundary.
constexpr int kWidth = 70; // straddles a word of 64 voxels
constexpr int kHeight = 19;
constexpr int kDepth = 9;

// Grey values of a volume: two balls of different greys joined by a tube, and a slab touching
// the front, left and bottom faces; faint grey elsewhere.
int Grey(int x, int y, int z) {
    const auto in = [&](double cx, double cy, double cz, double r) {
        return std::hypot(x - cx, y - cy, z - cz) <= r;
    };
    // The shapes are tested in order and the first match wins, so where the tube runs into a ball
    // the voxel keeps the ball's grey.
    if (in(14, 9, 4, 5.5))
        return 250;
    // 180 lies between the thresholds 130 and 190 used below: the first selects this ball, the
    // second leaves it out together with the tube.
    if (in(52, 8, 4, 6.2))
        return 180;
    if (std::hypot(y - 9.0, z - 4.0) <= 2.2 && x > 14 && x < 52)
        return 140;
    if (x < 30 && y > 14 && z < 3)
        return 200;
    // The remainder is 0 to 59, below every threshold used here. Voxel (40, 0, 0) gives 280 % 60 =
    // 40. Threshold 60 with `invert` therefore selects exactly this background and none of the
    // shapes.
    return (x * 7 + y * 3 + z * 11) % 60;
}

// Samples are appended row by row with x running fastest, one byte each. Greys above 127 keep
// their bit pattern through the cast to char. A smaller size crops the same scene, since Grey
// depends on the coordinates alone.
std::vector<TiffPage> GreyPages(int depth, int width, int height) {
    std::vector<TiffPage> pages;
    for (int z = 0; z < depth; ++z) {
        TiffPage page;
        page.width = width;
        page.height = height;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                page.samples.append(static_cast<char>(Grey(x, y, z)));
        pages.push_back(page);
    }
    return pages;
}

// The voxels a threshold (with `invert`, those below it) selects, thinned by the engine.
skel::BitVolume ExpectedSkeleton(int threshold, bool invert) {
    skel::BitVolume volume(kWidth, kHeight, kDepth);
    for (int z = 0; z < kDepth; ++z)
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                volume.set(x, y, z, (Grey(x, y, z) >= threshold) != invert);
    // Thinning works in place: the selected voxels go in and the skeleton is left in the same
    // volume.
    skel::ThinVolume(volume, 1);
    return volume;
}

// A multi-page result read back, a page a slice: white mask pixels, or red ones, are voxels;
// any other colour fails the test.
skel::BitVolume ReadResult(const QString& path, bool red) {
    // An empty volume is what a file that cannot be opened yields. The function returns a value,
    // so it cannot use ASSERT; it records the failure and returns instead.
    skel::BitVolume volume(0, 0, 0);
    TIFF* tiff = TIFFOpen(QFile::encodeName(path).constData(), "r");
    if (!tiff) {
        ADD_FAILURE() << "cannot open " << path.toStdString();
        return volume;
    }
    uint32_t width = 0, height = 0;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
    // Width and height come from the first page, and the number of pages becomes the depth.
    volume =
        skel::BitVolume(int(width), int(height), static_cast<int>(TIFFNumberOfDirectories(tiff)));
    std::vector<uchar> line(static_cast<std::size_t>(TIFFScanlineSize64(tiff)));
    for (int z = 0; z < volume.depth(); ++z) {
        TIFFSetDirectory(tiff, static_cast<tdir_t>(z));
        uint16_t bits = 0;
        TIFFGetField(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
        // A red result has 8 bits a sample, a mask 1 bit a pixel; the two are decoded differently
        // below.
        EXPECT_EQ(bits, red ? 8 : 1);
        for (int y = 0; y < volume.height(); ++y) {
            EXPECT_EQ(TIFFReadScanline(tiff, line.data(), static_cast<uint32_t>(y), 0), 1);
            for (int x = 0; x < volume.width(); ++x) {
                if (red) {
                    // Red pages hold three interleaved bytes a pixel, so pixel x starts at byte
                    // 3x.
                    const uchar* rgb = &line[3 * std::size_t(x)];
                    EXPECT_TRUE(rgb[1] == 0 && rgb[2] == 0 && (rgb[0] == 0 || rgb[0] == 255));
                    volume.set(x, y, z, rgb[0] == 255);
                } else {
                    // Mask pixels are packed with the leftmost in the highest bit: x = 9 is in
                    // byte 1, shifted right by 7 - 1 = 6.
                    volume.set(x, y, z, ((line[std::size_t(x) / 8] >> (7 - x % 8)) & 1) != 0);
                }
            }
        }
    }
    TIFFClose(tiff);
    return volume;
}

// Used to make sure an expected skeleton is not empty, since two empty volumes would compare equal
// and prove nothing.
int Voxels(const skel::BitVolume& volume) {
    int count = 0;
    for (int z = 0; z < volume.depth(); ++z)
        for (int y = 0; y < volume.height(); ++y)
            for (int x = 0; x < volume.width(); ++x)
                count += volume.at(x, y, z);
    return count;
}

// GoogleTest builds a new fixture for each test, so each one starts with its own empty temporary
// folder, which is deleted with the fixture.
class VolumeCli : public testing::Test {
protected:
    QString Path(const QString& name) const { return dir_.filePath(name); }

private:
    QTemporaryDir dir_;
};

// The command must give the same voxels as the engine called directly, for both styles, with and
// without inversion, and for each way of naming the output.
TEST_F(VolumeCli, AStackIsThinnedSliceForSliceAsTheEngineThinsIt) {
    WriteFile(Path("stack.tif"), BuildTiff(GreyPages(kDepth, kWidth, kHeight)));
    struct Case {
        const char* style;
        QStringList options;
        int threshold;
        bool invert;
        // Where the result goes: a file, or a folder where it is named after its picture as
        // a TIFF.
        const char* output;
        const char* result;
    };
    // The red case also asks for two threads yet is held to the same skeleton as the first, so the
    // thread count must not change the result. The balls end at x = 58, so only the inverted case
    // selects voxels beyond column 63, in the second word of a row.
    const Case cases[] = {
        {"mask", {"--threshold", "130"}, 130, false, "mask.tif", "mask.tif"},
        {"red", {"--threshold", "130", "--threads", "2"}, 130, false, "red.tiff", "red.tiff"},
        {"mask", {"--threshold", "190"}, 190, false, "out/", "out/stack.tif"},
        {"mask", {"--threshold", "60", "--invert"}, 60, true, "inverted", "inverted"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output);
        const Outcome outcome = RunSkeletonize(
            QStringList{"--volume", "--style", c.style, Path("stack.tif"), "-o", Path(c.output)} +
            c.options);
        ASSERT_EQ(outcome.exitCode, 0) << outcome.err.toStdString();
        const skel::BitVolume expected = ExpectedSkeleton(c.threshold, c.invert);
        ASSERT_GT(Voxels(expected), 0);
        const skel::BitVolume result =
            ReadResult(Path(c.result), QLatin1String(c.style) == QLatin1String("red"));
        EXPECT_EQ(result.depth(), kDepth);
        EXPECT_TRUE(result == expected);
    }
}

// Each input is a readable picture that cannot be a volume. The command must exit with 1, give the
// reason and write no output.
TEST_F(VolumeCli, WhatIsNoVolumeFailsThatPictureSayingWhy) {
    std::vector<TiffPage> uneven = GreyPages(2, 40, 32);
    // The third page is two rows shorter than the others, which is why the message names page 3
    // and counts pages from 1.
    uneven.push_back(GreyPages(1, 40, 30).front());
    WriteFile(Path("uneven.tif"), BuildTiff(uneven));
    WriteFile(Path("single.tif"), BuildTiff(GreyPages(1, 40, 32)));
    QImage flat(40, 32, QImage::Format_RGB32);
    flat.fill(Qt::white);
    ASSERT_TRUE(flat.save(Path("flat.png"), "PNG"));
    const struct {
        const char* input;
        const char* message;
    } cases[] = {
        {"uneven.tif", "page 3 is 40x30, page 1 was 40x32: a volume's slices must be one size"},
        {"single.tif", "a picture of one page is not a volume"},
        {"flat.png", "--volume takes a multi-page TIFF, its pages the slices, or with -r a folder "
                     "of numbered slices; this is a PNG picture"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        const Outcome outcome =
            RunSkeletonize({"--volume", Path(c.input), "-o", Path(QStringLiteral("out.tif"))});
        EXPECT_EQ(outcome.exitCode, 1);
        EXPECT_TRUE(outcome.err.contains(QLatin1String(c.message))) << outcome.err.toStdString();
        EXPECT_FALSE(QFile::exists(Path(QStringLiteral("out.tif"))));
    }
}

// These options are rejected with exit code 2, whereas a picture that fails gives 1. The stack
// itself is a valid volume of three slices, so the options are what is wrong.
TEST_F(VolumeCli, WhatVolumesCannotDoOrCannotTakeIsAUsageErrorBeforeAnyWork) {
    WriteFile(Path("stack.tif"), BuildTiff(GreyPages(3, 8, 8)));
    const struct {
        QStringList options;
        const char* message;
    } cases[] = {
        {{"--keep-pieces"}, "--keep-pieces is not supported with --volume yet"},
        {{"--lines", "l.geojson"}, "--lines is not supported with --volume yet"},
        {{"--style", "overlay"}, "a volume's result is red or mask, not overlay"},
        {{"--format", "png"}, "a volume's result is a multi-page TIFF, not PNG"},
        {{"-o", "x.bmp"}, "a volume's result is a multi-page TIFF, not BMP"},
        {{"--spacing", "1,2"}, "--spacing takes three positive numbers Z,Y,X"},
        {{"--spacing", "1,0,2"}, "--spacing takes three positive numbers Z,Y,X"},
        {{"--spacing", "2,-1,1", "--stats", "s.csv"}, "not '2,-1,1'"},
        {{"--spacing", "a,b,c"}, "--spacing takes three positive numbers Z,Y,X"},
        {{"--spacing", "1,1,inf"}, "--spacing takes three positive numbers Z,Y,X"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        QStringList arguments{"--volume", Path("stack.tif")};
        // A case that brings its own -o, such as x.bmp, must not get a second one.
        if (!c.options.contains(QLatin1String("-o")))
            arguments << "-o" << Path("result");
        // An option with a dot is taken as a file name and moved into the temporary folder.
        // Spacings in this table must therefore be written without a decimal point, or they would
        // be turned into paths.
        for (const QString& option : c.options)
            arguments << (option.contains(QLatin1Char('.')) ? Path(option) : option);
        const Outcome outcome = RunSkeletonize(arguments);
        EXPECT_EQ(outcome.exitCode, 2);
        EXPECT_TRUE(outcome.err.contains(QLatin1String(c.message))) << outcome.err.toStdString();
        // Neither the result nor a table may exist, which shows that the error came before any
        // output was written.
        for (const char* written : {"result", "x.bmp", "s.csv", "b.csv"})
            EXPECT_FALSE(QFile::exists(Path(QLatin1String(written))));
    }
}

// a.png is never created, yet the expected outcome is the usage error 2 and not a failed picture.
TEST_F(VolumeCli, SpacingWithoutVolumeIsAUsageError) {
    const Outcome outcome =
        RunSkeletonize({"--spacing", "1,1,1", Path("a.png"), "-o", Path("b.png")});
    EXPECT_EQ(outcome.exitCode, 2);
    EXPECT_TRUE(outcome.err.contains(QLatin1String("--spacing gives a volume's voxel size; it "
                                                   "needs --volume")))
        << outcome.err.toStdString();
}

// Skipping empty parts drops the piece after a final newline, so the size is the header plus the
// rows.
QStringList ReadLines(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Three decimals, the form in which the command's tables are expected to give lengths.
QString Fixed(double length) {
    return QString::number(length, 'f', 3);
}

// Each case writes the same voxels with different resolution tags or options. The spacing the
// command settles on is checked indirectly, through the pruned skeleton and the lengths, which
// must match the engine's for `expected`.
TEST_F(VolumeCli, FiguresBranchesAndPruningAreInTheSpacingGivenOrStated) {
    // Computed once for all cases: the tags change the spacing, not the grey values, so thinning
    // gives the same voxels.
    const skel::BitVolume skeleton = ExpectedSkeleton(130, false);
    const QString imageJ = QStringLiteral("ImageJ=1.54f\nimages=9\nslices=9\nunit=micron\n"
                                          "spacing=2.5\nloop=false\n");
    struct Case {
        const char* name;
        QStringList options;
        float xResolution, yResolution;
        int unit; // TIFF's ResolutionUnit
        QString description;
        skel::VoxelSpacing expected;
    };
    // Spacings are in the order Z, Y, X. Resolutions are pixels per unit, so they are inverted:
    // ImageJ's 2 across and 4 down give x = 0.5 and y = 0.25, with z = 2.5 from the description.
    // At 10000 pixels a centimetre a column is 10000 / 10000 = 1 micrometre, and at 5000 a row is
    // 2.
    const Case cases[] = {
        {"nothing stated", {}, 0, 0, 2, {}, {1, 1, 1}},
        {"given", {"--spacing", "2.5,0.5,0.25"}, 0, 0, 2, {}, {2.5, 0.5, 0.25}},
        {"ImageJ's", {}, 2, 4, 1, imageJ, {2.5, 0.25, 0.5}},
        {"given over ImageJ's", {"--spacing", "1,2,3"}, 2, 4, 1, imageJ, {1, 2, 3}},
        // Pixels a centimetre: micrometres, the slices as far apart as the columns.
        {"centimetres", {}, 10000, 5000, 3, {}, {1, 2, 1}},
        {"no unit, no ImageJ", {}, 4, 4, 1, {}, {0.25, 0.25, 0.25}},
        // A picture program's default: no voxel size, not one of 353 micrometres.
        {"72 dots an inch", {}, 72, 72, 2, {}, {1, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<TiffPage> pages = GreyPages(kDepth, kWidth, kHeight);
        for (TiffPage& page : pages) {
            page.xResolution = c.xResolution;
            page.yResolution = c.yResolution;
            page.resolutionUnit = c.unit;
            page.description = c.description.toUtf8();
        }
        WriteFile(Path("stack.tif"), BuildTiff(pages));
        // The unpruned figures serve only to make sure below that the skeleton has branches to
        // begin with.
        const skel::SkeletonFigures figures =
            skel::FiguresOf(skel::AnalyzeVolumeSkeleton(skeleton, c.expected).graph);
        // The 4 here must stay equal to the value passed with --prune below.
        const skel::VolumeSkeletonAnalysis pruned =
            skel::AnalyzeVolumeSkeleton(skeleton, c.expected, 4);
        ASSERT_GT(figures.branches, 0u);
        const Outcome outcome =
            RunSkeletonize(QStringList{"--volume", "--threshold", "130", "--style", "mask",
                                       Path("stack.tif"), "-o", Path("pruned.tif"), "--prune", "4",
                                       "--stats", Path("s.csv"), "--branches", Path("b.csv")} +
                           c.options);
        ASSERT_EQ(outcome.exitCode, 0) << outcome.err.toStdString();
        EXPECT_TRUE(ReadResult(Path("pruned.tif"), false) == pruned.skeleton);
        const skel::SkeletonFigures after = skel::FiguresOf(pruned.graph);
        const QStringList stats = ReadLines(Path("s.csv"));
        // One header and one row, since one picture was given.
        ASSERT_EQ(stats.size(), 2);
        EXPECT_EQ(stats[0], "picture,components,endpoints,junctions,branches,loops,isolated_loops,"
                            "length");
        EXPECT_EQ(stats[1], QStringLiteral("%1,%2,%3,%4,%5,%6,%7,%8")
                                .arg(Path("stack.tif"))
                                .arg(after.components)
                                .arg(after.endPoints)
                                .arg(after.junctions)
                                .arg(after.branches)
                                .arg(after.loops)
                                .arg(after.isolatedLoops)
                                .arg(Fixed(after.length)));
        const QStringList branches = ReadLines(Path("b.csv"));
        EXPECT_EQ(branches[0], "picture,component,branch,from_kind,from_x,from_y,from_z,to_kind,"
                               "to_x,to_y,to_z,length");
        // Isolated loops have a row of their own beside the branches, and the header adds one.
        ASSERT_EQ(branches.size(), 1 + qsizetype(after.branches + after.isolatedLoops));
        const skel::SkeletonPath& first = pruned.graph.branches.front();
        const skel::Voxel from = pruned.graph.position(pruned.graph.nodes[first.from]);
        const skel::Voxel to = pruned.graph.position(pruned.graph.nodes[first.to]);
        // Only the end of the row is compared, from from_x on; the picture, component, branch and
        // from_kind columns before it are not checked.
        EXPECT_TRUE(branches[1].endsWith(
            QStringLiteral(",%1,%2,%3,%4,%5,%6,%7,%8")
                .arg(from.x)
                .arg(from.y)
                .arg(from.z)
                .arg(pruned.graph.nodes[first.to].kind == skel::NodeKind::EndPoint ? "end"
                                                                                   : "junction")
                .arg(to.x)
                .arg(to.y)
                .arg(to.z)
                .arg(Fixed(first.length))))
            << branches[1].toStdString();
    }
}

// Slices numbered 1 to kDepth, so that 10 sorts after 9, in a folder of their own.
void WriteSlices(const QString& folder, int depth, int width, int height) {
    ASSERT_TRUE(QDir().mkpath(folder));
    for (int z = 0; z < depth; ++z) {
        QImage slice(width, height, QImage::Format_Grayscale8);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                slice.scanLine(y)[x] = static_cast<uchar>(Grey(x, y, z));
        // Names count from 1, so cut_1.png holds the slice z = 0.
        ASSERT_TRUE(slice.save(QStringLiteral("%1/cut_%2.png").arg(folder).arg(z + 1), "PNG"));
    }
}

// The folder must give the same skeleton as the stack, whether the output is a folder, where the
// result is named after the input folder, or a file.
TEST_F(VolumeCli, AFolderOfNumberedSlicesIsOneVolume) {
    WriteSlices(Path("slices"), kDepth, kWidth, kHeight);
    // Slice 10 sorts after 9, by number; a file of another kind is no slice.
    QFile::rename(Path("slices/cut_9.png"), Path("slices/cut_10.png"));
    // This has to follow the rename above, because QFile::rename does not overwrite and cut_9.png
    // must be free first. The folder then holds 1 to 7, 9 and 10: still nine slices in their old
    // order, with a gap at 8. Sorted as text, cut_10 would come before cut_2 and the volume would
    // be scrambled.
    QFile::rename(Path("slices/cut_8.png"), Path("slices/cut_9.png"));
    WriteFile(Path("slices/notes.txt"), "not a slice");
    for (const char* output : {"out/", "one.tif"}) {
        SCOPED_TRACE(output);
        const Outcome outcome =
            RunSkeletonize({"--volume", "-r", "--threshold", "130", "--style", "mask",
                            Path("slices"), "-o", Path(QLatin1String(output))});
        ASSERT_EQ(outcome.exitCode, 0) << outcome.err.toStdString();
        const QString result = QLatin1String(output) == QLatin1String("out/")
                                   ? Path("out/slices.tif")
                                   : Path("one.tif");
        EXPECT_TRUE(ReadResult(result, false) == ExpectedSkeleton(130, false));
    }
}

// Each folder breaks one rule: equal sizes, a number in each name, no number twice, and at least
// two slices. All exit with 1 and leave no output.
TEST_F(VolumeCli, AFolderThatIsNoVolumeFailsSayingWhy) {
    WriteSlices(Path("uneven"), 2, 40, 32);
    WriteSlices(Path("uneven/more"), 1, 40, 30); // subfolders are not looked in
    QImage small(40, 30, QImage::Format_Grayscale8);
    // A new QImage has undefined pixels until it is filled.
    small.fill(0);
    ASSERT_TRUE(small.save(Path("uneven/cut_3.png"), "PNG"));
    WriteSlices(Path("unnumbered"), 2, 8, 8);
    QFile::rename(Path("unnumbered/cut_2.png"), Path("unnumbered/cut.png"));
    WriteSlices(Path("twice"), 2, 8, 8);
    // 2 and 02 are different names but the same number, so the order of the two slices would be
    // undecided.
    QFile::copy(Path("twice/cut_2.png"), Path("twice/cut_02.png"));
    WriteSlices(Path("single"), 1, 8, 8);
    const struct {
        const char* folder;
        QString message;
    } cases[] = {
        {"uneven", Path("uneven/cut_3.png") + " is 40x30, " + Path("uneven/cut_1.png") +
                       " was 40x32: a volume's slices must be one size"},
        {"unnumbered", Path("unnumbered/cut.png") + " has no number in its name"},
        {"twice", "are both slice 2"},
        {"single", "a volume needs two slices or more, and " + Path("single") + " holds 1 picture"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        const Outcome outcome = RunSkeletonize(
            {"--volume", "-r", Path(QLatin1String(c.folder)), "-o", Path("out.tif")});
        EXPECT_EQ(outcome.exitCode, 1);
        EXPECT_TRUE(outcome.err.contains(c.message)) << outcome.err.toStdString();
        EXPECT_FALSE(QFile::exists(Path("out.tif")));
    }
}

} // namespace
