#include "ByteWriter.h"
#include "MetafileBuilder.h"
#include "RunSkeletonize.h"
#include "SkeletonizeImage.h"
#include "TiffBuilder.h"
#include "graphics/Metafile.h"
#include "graphics/TPicture.h"
#include "widgets/TImage.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QPainter>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <pty.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray ReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// What a write that did not finish would leave behind.
QStringList PartFiles(const QString& folder) {
    QStringList parts;
    QDirIterator it(folder, {QStringLiteral("*.part-*")}, QDir::Files | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        parts << it.next();
    return parts;
}

void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Thick white strokes on black, shifted by `variant`, and a blot one step
// short of white that must stay background.
QImage Strokes(int variant = 0) {
    QImage image(64, 40, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    painter.fillRect(4 + variant, 5, 40, 9, Qt::white);
    painter.fillRect(20, 2 + variant, 8, 34, Qt::white);
    painter.fillRect(46, 18, 14, 14, QColor(0xFE, 0xFF, 0xFF));
    painter.drawEllipse(QRect(30 - variant, 20, 14, 16));
    return image;
}

// Half the pixels white at random: its skeleton is dense enough to be measured while the result
// is written.
QImage Noise() {
    QImage image(96, 64, QImage::Format_RGB32);
    std::minstd_rand random(7);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, random() % 2 != 0 ? 0xFFFFFFFFu : 0xFF000000u);
    return image;
}

// 100 x 50 pixels with "Hi" written at (10, 30) in the default font.
QByteArray EnhancedMetafileWithText() {
    const QByteArray text = QByteArray("H\0i\0", 4);
    const int textOffset = 76;
    const QByteArray textRecord =
        ByteWriter()
            .U32({0, 0, 99, 49})             // bounds
            .U32({1})                        // compatible graphics mode
            .U32({0x3F800000, 0x3F800000})   // scales of 1.0
            .U32({10, 30, 2, textOffset, 0}) // at, length, offset, options
            .U32({0, 0, -1, -1})             // no clipping rectangle
            .U32({textOffset + text.size()})
            .Raw(text)
            .U32({8, 8}) // advances
            .Bytes();
    const QByteArray records = ByteWriter()
                                   .U32({84, 8 + textRecord.size()})
                                   .Raw(textRecord)
                                   .U32({14, 20, 0, 16, 20}) // end of file
                                   .Bytes();
    const int total = 88 + static_cast<int>(records.size());
    return ByteWriter()
        .U32({1, 88})
        .U32({0, 0, 99, 49})
        .U32({0, 0, 1000, 500})
        .U32({0x464D4520, 0x10000, total, 3})
        .U16({1, 0})
        .U32({0, 0, 0})
        .U32({1000, 1000, 100, 100})
        .Raw(records)
        .Bytes();
}

class SkeletonizeCli : public testing::Test {
protected:
    QString Path(const QString& name) const { return dir_.filePath(name); }

    QString Save(const QString& name, const QImage& image, const char* format) const {
        EXPECT_TRUE(image.save(Path(name), format));
        return Path(name);
    }

    // What the window saves after opening `picture` and skeletonizing it.
    QByteArray WindowResult(const QString& picture) const {
        TPicture source;
        source.LoadFromFile(picture);
        TImage image;
        ::Skeletonize(source.Bitmap(), &image);
        const QString saved = Path(QStringLiteral("window-result.bmp"));
        image.Picture()->SaveToFile(saved);
        return ReadFile(saved);
    }

private:
    QTemporaryDir dir_;
};

TEST_F(SkeletonizeCli, EveryRasterFormatGivesTheWindowsBytesForTheSamePixels) {
    const QByteArray expected = WindowResult(Save("window.bmp", Strokes(), "bmp"));
    const struct {
        const char* name;
        const char* format;
        QImage::Format pixels;
    } rows[] = {
        {"bitmap.bmp", "bmp", QImage::Format_RGB32},
        {"bitmap24.BMP", "bmp", QImage::Format_RGB888},
        {"lossless.png", "png", QImage::Format_RGB32},
        {"withalpha.PNG", "png", QImage::Format_ARGB32},
        {"indexed.png", "png", QImage::Format_Indexed8},
        {"icon.ico", "ico", QImage::Format_ARGB32},
    };
    QStringList inputs;
    for (const auto& row : rows)
        inputs << Save(row.name, Strokes().convertToFormat(row.pixels), row.format);

    const Outcome run = RunSkeletonize(inputs + QStringList{"-o", Path("out")});

    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const QString stem = QFileInfo(row.name).completeBaseName();
        EXPECT_EQ(ReadFile(Path("out/" + stem + ".bmp")), expected);
    }
}

TEST_F(SkeletonizeCli, BadPicturesAreReportedAndTheOthersStillWritten) {
    // LZW codes garbled past the header, which its decoder complains about.
    TiffPage page;
    page.width = 48;
    page.height = 32;
    page.compression = 5; // COMPRESSION_LZW
    page.rowsPerStrip = 4;
    page.samples = QByteArray(48 * 32, '\x40');
    QByteArray garbledTiff = BuildTiff({page});
    for (qsizetype i = 8; i < 200; ++i)
        garbledTiff[i] = static_cast<char>(i * 37);
    const struct {
        const char* name;
        QByteArray content; // empty: the file does not exist
        const char* message;
    } bad[] = {
        {"garbage.bmp", "BM this is no bitmap at all", "Bitmap image is not valid"},
        {"notes.txt", "hello", "Not a picture in a known format"},
        {"missing.bmp", {}, "Cannot open file"},
        {"broken.png", "\x89PNG\r\n\x1a\n broken", "PNG image is not valid"},
        {"truncated.ico", QByteArray("\0\0\1\0", 4), "Stream read error"},
        {"garbled.tif", garbledTiff, "TIFF image is not valid"},
    };
    QDir().mkpath(Path("out"));
    QStringList inputs{Save("first.bmp", Strokes(0), "bmp")};
    for (const auto& picture : bad) {
        if (!picture.content.isEmpty())
            WriteFile(Path(picture.name), picture.content);
        inputs << Path(picture.name);
        // An earlier result of the same name must survive the failure.
        WriteFile(Path("out/" + QFileInfo(picture.name).completeBaseName() + ".bmp"), "old");
    }
    inputs << Save("last.png", Strokes(1), "png");

    const Outcome run = RunSkeletonize(inputs + QStringList{"-o", Path("out")});

    EXPECT_EQ(run.exitCode, 1);
    for (const auto& picture : bad) {
        SCOPED_TRACE(picture.name);
        EXPECT_TRUE(run.err.contains("skeletonize: " + Path(picture.name) + ": " + picture.message))
            << run.err.toStdString();
        EXPECT_EQ(ReadFile(Path("out/" + QFileInfo(picture.name).completeBaseName() + ".bmp")),
                  "old");
    }
    EXPECT_EQ(ReadFile(Path("out/first.bmp")), WindowResult(Path("first.bmp")));
    EXPECT_EQ(ReadFile(Path("out/last.bmp")),
              WindowResult(Save("last-window.bmp", Strokes(1), "bmp")));
    EXPECT_TRUE(run.out.startsWith("2 pictures,")) << run.out.toStdString();
    EXPECT_TRUE(run.out.contains("; 6 failed")) << run.out.toStdString();
    EXPECT_EQ(run.err.count('\n'), 6) << "one line each, no codec's own words:\n"
                                      << run.err.toStdString();
}

TEST_F(SkeletonizeCli, PicturesPassFromStandardInputToStandardOutput) {
    const QString picture = Save("picture.png", Strokes(), "png");

    const Outcome bmp = RunSkeletonize({"-", "-o", "-"}, ReadFile(picture));
    const Outcome png = RunSkeletonize({"-", "-o", "-", "--format", "png"}, ReadFile(picture));

    EXPECT_EQ(bmp.exitCode, 0) << bmp.err.toStdString();
    EXPECT_EQ(bmp.outBytes, WindowResult(Save("window.bmp", Strokes(), "bmp")));
    EXPECT_TRUE(bmp.err.startsWith("1 picture,")) << "the summary keeps out of the picture";
    EXPECT_EQ(png.exitCode, 0) << png.err.toStdString();
    EXPECT_TRUE(png.outBytes.startsWith("\x89PNG"));

    // A TIFF goes back to its header once written, which a pipe cannot.
    for (const char* style : {"red", "mask"}) {
        SCOPED_TRACE(style);
        const Outcome tiff = RunSkeletonize({"-", "-o", "-", "--format", "tif", "--style", style},
                                            ReadFile(picture));
        EXPECT_EQ(tiff.exitCode, 0) << tiff.err.toStdString();
        EXPECT_EQ(RunSkeletonize({picture, "-o", Path("file.tif"), "--style", style}).exitCode, 0);
        EXPECT_EQ(tiff.outBytes, ReadFile(Path("file.tif")));
    }

    // An overlay reads standard input, kept as it came, twice; a BMP, bottom row first, can go
    // to a pipe only once the top rows have all been read.
    for (const QString format : {"bmp", "png", "tif"}) {
        SCOPED_TRACE(format.toStdString());
        const Outcome overlay = RunSkeletonize(
            {"-", "-o", "-", "--format", format, "--style", "overlay"}, ReadFile(picture));
        EXPECT_EQ(overlay.exitCode, 0) << overlay.err.toStdString();
        const QString file = Path(QStringLiteral("overlay.") + format);
        EXPECT_EQ(RunSkeletonize({picture, "-o", file, "--style", "overlay"}).exitCode, 0);
        EXPECT_EQ(overlay.outBytes, ReadFile(file));
    }

    // Refused from its first bytes, before the rest is read.
    const Outcome zeros = RunSkeletonize({"-", "-o", "-"}, QByteArray(1 << 20, '\0'));
    EXPECT_EQ(zeros.exitCode, 1);
    EXPECT_TRUE(zeros.err.contains("-: Not a picture in a known format"))
        << zeros.err.toStdString();
}

TEST_F(SkeletonizeCli, AFullDiskIsReportedWithItsReason) {
    const QString picture = Save("picture.bmp", Strokes(), "bmp");

    const Outcome run = RunSkeletonize({picture, "-o", "-"}, {}, "/dev/full");

    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains(": Cannot write to standard output: No space left on device"))
        << run.err.toStdString();
}

TEST_F(SkeletonizeCli, APictureWithoutShapesIsWrittenWithAWarningAndSucceeds) {
    QImage black(8, 8, QImage::Format_RGB32);
    black.fill(Qt::black);
    const QString picture = Save("black.png", black, "png");

    const Outcome run = RunSkeletonize({picture, "-o", Path("black.bmp")});

    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.err.contains("skeletonize: " + picture + ": warning: "))
        << run.err.toStdString();
    EXPECT_TRUE(run.err.contains("--invert")) << run.err.toStdString();
    EXPECT_FALSE(ReadFile(Path("black.bmp")).isEmpty());
}

TEST_F(SkeletonizeCli, FoldersNeedRecursionAndKeepTheirLayout) {
    QDir().mkpath(Path("scans/old"));
    Save("scans/old/a.png", Strokes(1), "png");
    Save("scans/b.bmp", Strokes(2), "bmp");

    const Outcome refused = RunSkeletonize({Path("scans"), "-o", Path("out")});
    const Outcome run = RunSkeletonize({Path("scans"), "-r", "-o", Path("out")});

    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(refused.err.contains("use -r")) << refused.err.toStdString();
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(ReadFile(Path("out/old/a.bmp")), WindowResult(Save("a.bmp", Strokes(1), "bmp")));
    EXPECT_EQ(ReadFile(Path("out/b.bmp")), WindowResult(Path("scans/b.bmp")));
}

// The window would drop a metafile for an empty bitmap; here it is drawn
// over white first, so its black rectangle on white skeletonizes to a frame.
TEST_F(SkeletonizeCli, MetafilesAreDrawnOverWhiteBeforeSkeletonizing) {
    if (!MetafilesSupported())
        GTEST_SKIP() << "built without metafiles";
    WriteFile(Path("drawing.emf"), EnhancedMetafile());

    const Outcome run = RunSkeletonize({Path("drawing.emf"), "-o", Path("drawing.bmp")});

    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    TPicture result;
    result.LoadFromFile(Path("drawing.bmp"));
    ASSERT_EQ(result.Width(), 100);
    ASSERT_EQ(result.Height(), 50);
    const QImage& pixels = result.Bitmap()->Image();
    EXPECT_EQ(pixels.pixel(4, 25), 0xFFFF0000u) << "the white margin thins to a frame";
    EXPECT_EQ(pixels.pixel(50, 25), 0xFF000000u) << "black rectangle is background";
}

// Text needs the font database, which the program has only through a GUI
// application object on a platform that works without a display.
TEST_F(SkeletonizeCli, MetafileTextIsDrawnWithoutADisplay) {
    if (!MetafilesSupported())
        GTEST_SKIP() << "built without metafiles";
    WriteFile(Path("text.emf"), EnhancedMetafileWithText());

    const Outcome run = RunSkeletonize({Path("text.emf"), "-o", Path("text.bmp")});

    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    TPicture result;
    result.LoadFromFile(Path("text.bmp"));
    EXPECT_EQ(result.Width(), 100);
    EXPECT_EQ(result.Height(), 50);
}

// A metafile makes the program start Qt's GUI application, which changes the
// resolution Qt gives new pictures; results written after it must not change.
TEST_F(SkeletonizeCli, AMetafileInTheBatchLeavesTheOtherResultsAsTheyAre) {
    if (!MetafilesSupported())
        GTEST_SKIP() << "built without metafiles";
    const QString picture = Save(QStringLiteral("strokes.png"), Strokes(), "png");
    WriteFile(Path("drawing.emf"), EnhancedMetafile());

    for (const char* style : {"mask", "overlay"}) {
        SCOPED_TRACE(style);
        const QStringList options{"--style", style, "--format", "png", "-o"};
        ASSERT_EQ(
            RunSkeletonize(QStringList{picture} + options + QStringList{Path("alone/")}).exitCode,
            0);
        ASSERT_EQ(RunSkeletonize(QStringList{Path("drawing.emf"), picture} + options +
                                 QStringList{Path("batch/")})
                      .exitCode,
                  0);
        EXPECT_EQ(ReadFile(Path("alone/strokes.png")), ReadFile(Path("batch/strokes.png")));
    }
}

// On a terminal, a picture that takes more than a second says where it stands; a file never
// gets the line. Standard input held back a second and a half makes the picture take that long
// on any machine.
TEST_F(SkeletonizeCli, APictureTakingLongShowsItsPhasesOnATerminalOnly) {
    const QString picture = Save(QStringLiteral("strokes.png"), Strokes(), "png");
    const QString command = QStringLiteral("(sleep 1.5; cat '%1') | '%2' - -o '%3'")
                                .arg(picture, QStringLiteral(SKELETONIZE_PATH), Path("out.png"));
    QProcess terminal; // script(1) runs the command on a pseudo-terminal and copies what it shows
    terminal.start(QStringLiteral("script"), {"-qec", command, "/dev/null"});
    terminal.closeWriteChannel();
    ASSERT_TRUE(terminal.waitForFinished(60000));
    const QByteArray shown = terminal.readAllStandardOutput();
    EXPECT_EQ(terminal.exitCode(), 0) << shown.toStdString();
    EXPECT_TRUE(shown.contains("-: writing rows 40/40")) << shown.toStdString();

    QProcess file;
    file.setStandardErrorFile(Path("messages.txt"));
    file.start(QStringLiteral("sh"), {"-c", command});
    ASSERT_TRUE(file.waitForFinished(60000));
    EXPECT_EQ(file.exitCode(), 0);
    EXPECT_EQ(ReadFile(Path("messages.txt")), "") << "the summary goes to standard output";
}

// A decoder taken over by a hostile metafile costs that picture alone: the
// program names what happened, does the others and fails the run.
TEST_F(SkeletonizeCli, ACrashingMetafileDecoderFailsOnlyItsPicture) {
    if (!MetafilesSupported())
        GTEST_SKIP() << "built without metafiles";
    WriteFile(Path("drawing.emf"), EnhancedMetafile());
    const QString picture = Save("strokes.bmp", Strokes(), "bmp");
    WriteFile(Path("decoder"), "#!/bin/sh\nkill -SEGV $$\n");
    QFile::setPermissions(Path("decoder"), QFile::ReadOwner | QFile::ExeOwner);

    qputenv("SKELETONIZER_METAFILE_DECODER", QFile::encodeName(Path("decoder")));
    const Outcome run = RunSkeletonize({Path("drawing.emf"), picture, "-o", Path("out/")});
    qunsetenv("SKELETONIZER_METAFILE_DECODER");

    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains("Metafile could not be decoded: the decoder crashed (signal 11)"))
        << run.err.toStdString();
    EXPECT_EQ(QDir(Path("out")).entryList(QDir::Files), QStringList{"strokes.bmp"});
}

// Without metafiles each kind is refused in a line of its own, the batch
// going on.
TEST_F(SkeletonizeCli, ABuildWithoutMetafilesRefusesThemAndGoesOn) {
    if (MetafilesSupported())
        GTEST_SKIP() << "built with metafiles";
    WriteFile(Path("drawing.emf"), EnhancedMetafile());
    WriteFile(Path("sketch.wmf"), WindowsMetafile(true));
    const QString picture = Save(QStringLiteral("strokes.png"), Strokes(), "png");

    const Outcome run =
        RunSkeletonize({Path("drawing.emf"), Path("sketch.wmf"), picture, "-o", Path("out/")});

    EXPECT_EQ(run.exitCode, 1);
    for (const char* name : {"drawing.emf", "sketch.wmf"})
        EXPECT_TRUE(run.err.contains(
            QStringLiteral("%1: %2").arg(Path(name), QLatin1String(MetafileRefusal))))
            << run.err.toStdString();
    EXPECT_TRUE(QFile::exists(Path("out/strokes.bmp")));
}

TEST_F(SkeletonizeCli, OneAndTwoThreadsWriteTheSameFiles) {
    QStringList inputs;
    for (int variant = 0; variant < 6; ++variant)
        inputs << Save(QStringLiteral("picture%1.bmp").arg(variant), Strokes(variant), "bmp");

    ASSERT_EQ(RunSkeletonize(inputs + QStringList{"-j", "1", "-o", Path("one")}).exitCode, 0);
    ASSERT_EQ(RunSkeletonize(inputs + QStringList{"-j", "2", "-o", Path("two")}).exitCode, 0);

    for (int variant = 0; variant < 6; ++variant) {
        const QString name = QStringLiteral("/picture%1.bmp").arg(variant);
        EXPECT_FALSE(ReadFile(Path("one") + name).isEmpty());
        EXPECT_EQ(ReadFile(Path("one") + name), ReadFile(Path("two") + name));
    }
}

TEST_F(SkeletonizeCli, AnyNumberOfThreadsPerPictureWritesTheSameFile) {
    // Large enough that the passes are shared out.
    const QString picture = Save("large.png", Strokes().scaled(1280, 800), "png");
    QByteArray first;
    for (const char* threads : {"1", "2", "3"}) {
        SCOPED_TRACE(threads);
        const QString output = Path(QStringLiteral("threads%1.png").arg(threads));
        ASSERT_EQ(RunSkeletonize({picture, "--threads", threads, "-o", output}).exitCode, 0);
        if (first.isEmpty())
            first = ReadFile(output);
        EXPECT_EQ(ReadFile(output), first);
    }
    EXPECT_FALSE(first.isEmpty());
}

TEST_F(SkeletonizeCli, ResultsThatWouldCollideAreRefusedForTheLaterInput) {
    QDir().mkpath(Path("a"));
    QDir().mkpath(Path("b"));
    const QString first = Save("a/same.bmp", Strokes(0), "bmp");
    const QString second = Save("b/same.png", Strokes(3), "png");
    const QString input = Save("input.bmp", Strokes(2), "bmp");

    const Outcome run = RunSkeletonize({first, second, input, "-o", Path("")});

    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains("skeletonize: " + second + ": result")) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains("skeletonize: " + input + ": result")) << run.err.toStdString();
    EXPECT_EQ(ReadFile(Path("same.bmp")), WindowResult(first));
    EXPECT_EQ(ReadFile(input), ReadFile(Save("input-again.bmp", Strokes(2), "bmp")));
}

TEST_F(SkeletonizeCli, AFullDiskFailsTheRunAndKeepsEveryOldFile) {
    const QString picture = Save("picture.bmp", Strokes(), "bmp");
    // A dense skeleton is measured while its result is written, which must fail alike.
    const QString dense = Save("dense.png", Noise(), "png");
    const struct {
        QStringList arguments;
        const char* file;
    } rows[] = {
        {{picture, "-o", "/dev/null", "--stats", Path("s.csv")}, "s.csv"},
        {{picture, "-o", "/dev/null", "--branches", Path("s.csv")}, "s.csv"},
        {{picture, "-o", Path("r.bmp")}, "r.bmp"},
        {{picture, "-o", Path("r.png")}, "r.png"},
        {{picture, "-o", Path("r.tif")}, "r.tif"},
        {{picture, "-o", Path("r.bmp"), "--style", "mask"}, "r.bmp"},
        {{picture, "-o", Path("r.png"), "--style", "overlay"}, "r.png"},
        {{dense, "-o", Path("r.png"), "--stats", Path("s.csv"), "--branches", Path("b.csv")},
         "r.png"},
        {{dense, "-o", Path("r.bmp"), "--style", "overlay", "--stats", Path("s.csv")}, "r.bmp"},
    };
    // Full from the first byte, or after a file's head, amid its pixels or rows.
    for (const rlim_t limit : {rlim_t{0}, rlim_t{100}})
        for (const auto& row : rows) {
            SCOPED_TRACE(std::string(row.file) + ", " + std::to_string(limit) + " bytes");
            WriteFile(Path(row.file), "old");

            const Outcome run = RunSkeletonize(row.arguments, {}, {}, limit);

            EXPECT_EQ(run.exitCode, 1);
            EXPECT_TRUE(
                run.err.contains("Cannot write file " + Path(row.file) + ": File too large"))
                << run.err.toStdString();
            EXPECT_EQ(ReadFile(Path(row.file)), "old");
            EXPECT_EQ(PartFiles(Path("")), QStringList());
        }
}

// A result replaced by renaming must never take the place of a device.
TEST_F(SkeletonizeCli, DevicesAreWrittenIntoNotReplaced) {
    const QString picture = Save("picture.bmp", Strokes(), "bmp");
    for (const char* format : {"bmp", "png", "tif"}) {
        SCOPED_TRACE(format);
        const Outcome run = RunSkeletonize(
            {picture, "-o", "/dev/null", "--format", format, "--stats", "/dev/null"});
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        EXPECT_FALSE(QFileInfo("/dev/null").isFile());
    }
}

TEST_F(SkeletonizeCli, NoResultReplacesAnInputHoweverItIsNamed) {
    QDir().mkpath(Path("real"));
    const QString picture = Save("real/a.bmp", Strokes(), "bmp");
    const QByteArray original = ReadFile(picture);
    ASSERT_TRUE(QFile::link(Path("real"), Path("alias")));
    ASSERT_EQ(::link(QFile::encodeName(picture).constData(),
                     QFile::encodeName(Path("hard.bmp")).constData()),
              0);
    for (const char* output : {"alias/a.bmp", "hard.bmp", "alias/../real/a.bmp"}) {
        SCOPED_TRACE(output);
        const Outcome run = RunSkeletonize({picture, "-o", Path(output)});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_TRUE(run.err.contains("would overwrite an input")) << run.err.toStdString();
        EXPECT_EQ(ReadFile(picture), original);
    }
}

TEST_F(SkeletonizeCli, EveryPageOfATiffIsKeptOffInputsAndOtherResults) {
    const QImage grey = Strokes().convertToFormat(QImage::Format_Grayscale8);
    TiffPage page;
    page.width = grey.width();
    page.height = grey.height();
    for (int y = 0; y < grey.height(); ++y)
        page.samples.append(reinterpret_cast<const char*>(grey.constScanLine(y)), grey.width());
    QDir().mkpath(Path("in"));
    WriteFile(Path("in/a.tif"), BuildTiff({page, page}));
    const QString secondPageName = Save("in/a-p2.bmp", Strokes(1), "bmp");
    const QByteArray secondPageInput = ReadFile(secondPageName);

    const Outcome beside = RunSkeletonize({Path("in"), "-r", "-o", Path("in")});

    EXPECT_EQ(beside.exitCode, 1);
    EXPECT_TRUE(beside.err.contains(Path("in/a.tif") + ": page 2: result " + Path("in/a-p2.bmp") +
                                    " would overwrite an input"))
        << beside.err.toStdString();
    EXPECT_EQ(ReadFile(secondPageName), secondPageInput);

    const Outcome together = RunSkeletonize({Path("in/a.tif"), secondPageName, "-o", Path("out")});

    EXPECT_EQ(together.exitCode, 1);
    EXPECT_TRUE(together.err.contains(Path("in/a.tif") + ": page 2: result " +
                                      Path("out/a-p2.bmp") + " is already taken by " +
                                      secondPageName))
        << together.err.toStdString();
    EXPECT_EQ(ReadFile(Path("out/a-p2.bmp")), WindowResult(secondPageName));
}

// Names are bytes; Qt's own conversion would turn \xE9 into U+FFFD and lose
// the file.
TEST_F(SkeletonizeCli, NamesThatAreNotUtf8AreOpenedKeptAndPrintedEscaped) {
    const QString picture = Save("picture.bmp", Strokes(), "bmp");
    const QByteArray folder = QFile::encodeName(Path(""));
    ASSERT_EQ(mkdir((folder + "/in\xE9").constData(), 0700), 0);
    // The temporary folder cannot remove what Qt cannot name.
    const auto removeByteNames = qScopeGuard([&] {
        for (const char* name : {"/caf\xE9.bmp", "/in\xE9/p\xE9.bmp", "/tree/p\xE9.bmp"})
            ::unlink((folder + name).constData());
        ::rmdir((folder + "/in\xE9").constData());
    });
    for (const QByteArray& name : {QByteArray("/caf\xE9.bmp"), QByteArray("/in\xE9/p\xE9.bmp")})
        ASSERT_TRUE(QFile::copy(picture, QFile::decodeName(folder + "/tmp.bmp")) &&
                    ::rename((folder + "/tmp.bmp").constData(), (folder + name).constData()) == 0);
    QProcess shell;
    shell.setWorkingDirectory(Path(""));
    shell.start("/bin/sh", {"-c",
                            "\"$0\" \"$(printf 'caf\\351.bmp')\" -o out.bmp && "
                            "\"$0\" -r \"$(printf 'in\\351')\" -o tree && "
                            "\"$0\" \"$(printf 'missing\\351.bmp')\" -o missing.bmp",
                            SKELETONIZE_PATH});
    shell.waitForFinished(-1);
    const QString err = QString::fromUtf8(shell.readAllStandardError());

    EXPECT_EQ(shell.exitCode(), 1) << "only the missing picture fails";
    EXPECT_EQ(ReadFile(Path("out.bmp")), WindowResult(picture)) << err.toStdString();
    struct stat status {};
    EXPECT_EQ(stat((folder + "/tree/p\xE9.bmp").constData(), &status), 0) << "its name kept";
    EXPECT_TRUE(err.contains("skeletonize: missing\\xE9.bmp: Cannot open file missing\\xE9.bmp: No "
                             "such file or directory"))
        << err.toStdString();
}

TEST_F(SkeletonizeCli, PicturesPastTheLimitsAreRefusedUnread) {
    const QImage strokes = Strokes(); // 64 x 40
    const QImage grey = strokes.convertToFormat(QImage::Format_Grayscale8);
    TiffPage page;
    page.width = grey.width();
    page.height = grey.height();
    for (int y = 0; y < grey.height(); ++y)
        page.samples.append(reinterpret_cast<const char*>(grey.constScanLine(y)), grey.width());
    WriteFile(Path("two.tif"), BuildTiff({page, page}));
    // 1.2 MiB at four bytes a pixel: over a limit of 1 MiB when read whole.
    const QImage wide = strokes.scaled(1024, 300);
    const QString widePng = Save("wide.png", wide, "png");
    const struct {
        QString picture;
        QStringList limit;
        const char* says;
    } rows[] = {
        {Save("streamed.png", strokes, "png"),
         {"--max-pixels", "2559"},
         "is 64x40 pixels, more than the limit of 2559 pixels; raise it with --max-pixels"},
        {Save("whole.jpg", strokes, "jpg"), {"--max-pixels", "2559"}, "raise it with --max-pixels"},
        {Save("whole.ppm", strokes, "ppm"), {"--max-pixels", "100"}, "raise it with --max-pixels"},
        {Path("two.tif"),
         {"--max-pages", "1"},
         "has 2 pages, more than the limit of 1; raise it with --max-pages"},
        {Save("wide.webp", wide, "webp"),
         {"--max-memory", "1"},
         "is 1024x300 pixels and is read whole, which takes 2 MiB, more than the limit of 1 MiB; "
         "raise it with --max-memory"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.says);
        const Outcome refused =
            RunSkeletonize(QStringList{row.picture, "-o", Path("r.bmp")} + row.limit);
        EXPECT_EQ(refused.exitCode, 1);
        EXPECT_TRUE(refused.err.contains(row.says)) << refused.err.toStdString();
        EXPECT_FALSE(QFileInfo::exists(Path("r.bmp")));
    }
    EXPECT_EQ(
        RunSkeletonize({rows[0].picture, "-o", Path("r.bmp"), "--max-pixels", "2560"}).exitCode, 0);
    // An overlay reads the rows again rather than hold the picture, unless it must: a BMP,
    // bottom row first, going to a pipe from rows read top first.
    const QStringList overlay{"--max-memory", "1", "--style", "overlay"};
    EXPECT_EQ(RunSkeletonize(QStringList{widePng, "-o", Path("r.bmp")} + overlay).exitCode, 0);
    const Outcome held = RunSkeletonize(QStringList{widePng, "-o", "-"} + overlay);
    EXPECT_EQ(held.exitCode, 1);
    EXPECT_TRUE(held.err.contains("raise it with --max-memory")) << held.err.toStdString();
    // Rows read one at a time take no more than their bits.
    EXPECT_EQ(RunSkeletonize({widePng, "-o", Path("r.bmp"), "--max-memory", "1"}).exitCode, 0);
}

TEST_F(SkeletonizeCli, AFolderRunAgainSkipsItsOwnResults) {
    QDir().mkpath(Path("scans"));
    const QString picture = Save("scans/a.png", Strokes(), "png");

    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        const Outcome outcome = RunSkeletonize({Path("scans"), "-r", "-o", Path("scans/skel")});
        EXPECT_EQ(outcome.exitCode, 0) << outcome.err.toStdString();
        EXPECT_TRUE(outcome.out.startsWith("1 picture,")) << outcome.out.toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(Path("scans/skel/skel")));
    EXPECT_EQ(ReadFile(Path("scans/skel/a.bmp")), WindowResult(Save("a.bmp", Strokes(), "bmp")));
}

TEST_F(SkeletonizeCli, DestinationsAreCheckedBeforeAnyPictureIsRead) {
    const QString picture = Save("picture.bmp", Strokes(), "bmp");
    WriteFile(Path("file"), "not a folder");

    const Outcome table =
        RunSkeletonize({picture, "-o", Path("r.bmp"), "--stats", Path("file/s.csv")});
    EXPECT_FALSE(QFileInfo::exists(Path("r.bmp")));
    const Outcome created = RunSkeletonize({picture, "-o", Path("new/folder/r.bmp")});
    const Outcome toStandardOutput = RunSkeletonize({picture, "-o", Path("r.bmp"), "--stats", "-"});

    EXPECT_EQ(table.exitCode, 1);
    EXPECT_TRUE(table.err.contains("Cannot create folder " + Path("file")))
        << table.err.toStdString();
    EXPECT_EQ(created.exitCode, 0) << created.err.toStdString();
    EXPECT_EQ(ReadFile(Path("new/folder/r.bmp")), WindowResult(picture));
    EXPECT_EQ(toStandardOutput.exitCode, 0) << toStandardOutput.err.toStdString();
    EXPECT_TRUE(toStandardOutput.out.startsWith("picture,components,"))
        << toStandardOutput.out.toStdString();
    EXPECT_TRUE(toStandardOutput.err.contains("1 picture,")) << toStandardOutput.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(Path("-")));
}

TEST_F(SkeletonizeCli, OutputNamesAFileOnlyForOneInputAndNoFolder) {
    const QString picture = Save("picture.bmp", Strokes(), "bmp");
    QDir().mkpath(Path("existing"));
    const struct {
        const char* output;
        const char* written;
    } rows[] = {
        {"result.bmp", "result.bmp"},
        {"no-extension", "no-extension"},
        {"existing", "existing/picture.bmp"},
        {"new-folder/", "new-folder/picture.bmp"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.output);
        EXPECT_EQ(RunSkeletonize({picture, "-o", Path(row.output)}).exitCode, 0);
        EXPECT_EQ(ReadFile(Path(row.written)), WindowResult(picture));
    }
}

TEST_F(SkeletonizeCli, ArgumentMistakesExitWithTwoAndWriteNothing) {
    const QString picture = Save("picture.bmp", Strokes(), "bmp");
    WriteFile(Path("file"), "not a folder");
    const struct {
        QStringList arguments;
        const char* says;
    } rows[] = {
        {{}, "no pictures given"},
        {{picture}, "no output given"},
        {{picture, "-o"}, "Missing value after '-o'"},
        {{picture, "-o", Path("out"), "-j", "0"}, "invalid number of jobs '0'"},
        {{picture, "-o", Path("out"), "-j", "many"}, "invalid number of jobs 'many'"},
        {{picture, "-o", Path("out"), "--threads", "0"}, "invalid number of threads '0'"},
        {{picture, "-o", Path("out"), "--threads", "2000"}, "invalid number of threads '2000'"},
        {{picture, "-o", Path("out"), "--threads", "all"}, "invalid number of threads 'all'"},
        {{picture, "-o", Path("out"), "--fast"}, "Unknown option 'fast'"},
        {{picture, picture, "-o", Path("file")}, "is not a folder"},
        {{picture, "-o", Path("out"), "-t", "256"}, "invalid threshold '256'"},
        {{picture, "-o", Path("out"), "-t", "half"}, "invalid threshold 'half'"},
        {{picture, "-o", Path("out"), "--style", "blue"}, "invalid style 'blue'"},
        {{picture, "-o", Path("out"), "--format", "jpg"}, "JPEG is lossy"},
        {{picture, "-o", Path("out.jpg")}, "JPEG is lossy"},
        {{picture, "-o", Path("out"), "--format", "xyz"}, "Unknown result format 'xyz'"},
        {{picture, picture, "-o", "-"}, "standard output takes one picture"},
        {{"-", "-", "-o", Path("out")}, "standard input can be read only once"},
        {{picture, "-o", "-", "--stats", "-"}, "only one of -o, --stats and --branches"},
        {{picture, "-o", Path("out"), "--max-pixels", "0"}, "invalid pixel limit '0'"},
        {{picture, "-o", Path("out"), "--max-pages", "many"}, "invalid page limit 'many'"},
        {{picture, "-o", Path("out"), "--stats", "-", "--branches", "-"},
         "only one of -o, --stats and --branches"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.says);
        const Outcome run = RunSkeletonize(row.arguments);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_TRUE(run.err.contains(row.says)) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains("--help")) << run.err.toStdString();
        EXPECT_FALSE(QFileInfo::exists(Path("out")));
    }
}

// As compressors do: a picture's bytes would only garble the terminal.
TEST_F(SkeletonizeCli, StandardOutputOnATerminalTakesNoPicture) {
    const QString picture = Save("picture.bmp", Strokes(), "bmp");
    int terminal = -1;
    int side = -1;
    ASSERT_EQ(openpty(&terminal, &side, nullptr, nullptr, nullptr), 0);
    QProcess process;
    process.setChildProcessModifier([side] { dup2(side, STDOUT_FILENO); });
    process.start(QStringLiteral(SKELETONIZE_PATH), {picture, "-o", "-"});
    process.waitForFinished(-1);
    close(side);
    close(terminal);

    EXPECT_EQ(process.exitCode(), 2);
    EXPECT_TRUE(QString::fromUtf8(process.readAllStandardError())
                    .contains("will not write a picture to a terminal"));
}

TEST_F(SkeletonizeCli, HelpAndVersionPrintAndSucceed) {
    const Outcome help = RunSkeletonize({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.contains("Usage: " SKELETONIZE_PATH " [options]"))
        << help.out.toStdString();
    EXPECT_TRUE(help.out.contains("--threshold")) << help.out.toStdString();
    EXPECT_TRUE(help.out.contains("--jobs")) << help.out.toStdString();
    EXPECT_TRUE(help.out.contains("--threads")) << help.out.toStdString();

    const Outcome version = RunSkeletonize({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out.trimmed(), QStringLiteral("skeletonize " SKEL_VERSION));
}

} // namespace

namespace {

// A scan at 300 dpi keeps its resolution in its results, but in the red BMP, which is the
// window's file byte for byte.
TEST_F(SkeletonizeCli, ResultsKeepThePicturesResolution) {
    constexpr int Dpi300 = 11811; // dots a metre
    QImage scan = Strokes();
    scan.setDotsPerMeterX(Dpi300);
    scan.setDotsPerMeterY(Dpi300);
    const struct {
        const char* source;
        const char* result;
        QStringList options;
        int dotsPerMetre;
    } rows[] = {
        {"png", "png", {}, Dpi300}, {"jpg", "png", {"--threshold", "128"}, Dpi300},
        {"tif", "tif", {}, Dpi300}, {"bmp", "bmp", {"--style", "mask"}, Dpi300},
        {"png", "bmp", {}, 3780},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.source) + " to " + row.result + " " +
                     row.options.join(' ').toStdString());
        const QString source = Save(QStringLiteral("scan.") + row.source, scan, row.source);
        const QString result = Path(QStringLiteral("result.") + row.result);
        ASSERT_EQ(RunSkeletonize(QStringList{source, "-o", result} + row.options).exitCode, 0);
        const QImage written(result);
        EXPECT_NEAR(written.dotsPerMeterX(), row.dotsPerMetre, 1);
        QFile::remove(result);
    }
}

} // namespace
