#include "SkeletonizeFile.h"

#include "ByteWriter.h"
#include "ImageShapes.h"
#include "OutputPlan.h"
#include "ResultStyle.h"
#include "TempFiles.h"
#include "WholePicture.h"
#include "core/Exception.h"
#include "graphics/PictureWriter.h"

#include <QBuffer>
#include <QColorSpace>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QProcess>
#include <array>
#include <cerrno>
#include <gtest/gtest.h>

namespace {

constexpr QRgb Red = 0xFFFF0000u;

// Two strokes and a ring in `ink` on `paper`: thick enough that each thins
// to a line of its own.
QImage Shapes(QRgb ink, QRgb paper, QImage::Format format = QImage::Format_RGB32) {
    QImage image(48, 32, format);
    image.fill(paper);
    QPainter painter(&image);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(4, 4, 30, 7, QColor::fromRgba(ink));
    painter.fillRect(8, 4, 6, 24, QColor::fromRgba(ink));
    painter.setPen(QPen(QColor::fromRgba(ink), 5));
    painter.drawEllipse(QRect(24, 14, 16, 14));
    return image;
}

QImage WhiteShapes() {
    return Shapes(0xFFFFFFFFu, 0xFF000000u);
}

// An uncompressed TIFF with one 8-bit grey page per image.
QByteArray GreyTiff(const QList<QImage>& pages) {
    QByteArray file = ByteWriter().Raw("II*").U8({0}).U32({8}).Bytes();
    for (qsizetype i = 0; i < pages.size(); ++i) {
        const QImage grey = pages[i].convertToFormat(QImage::Format_Grayscale8);
        const int entries = 9;
        const qint64 ifdSize = 2 + entries * 12 + 4;
        const qint64 pixelsAt = file.size() + ifdSize;
        const qint64 pixelBytes = qint64(grey.width()) * grey.height();
        const qint64 next = i + 1 < pages.size() ? pixelsAt + pixelBytes : 0;
        const auto entry = [](int tag, int type, long long value) {
            return ByteWriter().U16({tag, type}).U32({1, value}).Bytes();
        };
        file += ByteWriter()
                    .U16({entries})
                    .Raw(entry(256, 4, grey.width()))
                    .Raw(entry(257, 4, grey.height()))
                    .Raw(entry(258, 3, 8))
                    .Raw(entry(259, 3, 1))
                    .Raw(entry(262, 3, 1))
                    .Raw(entry(273, 4, pixelsAt))
                    .Raw(entry(277, 3, 1))
                    .Raw(entry(278, 4, grey.height()))
                    .Raw(entry(279, 4, pixelBytes))
                    .U32({next})
                    .Bytes();
        for (int y = 0; y < grey.height(); ++y)
            file.append(reinterpret_cast<const char*>(grey.constScanLine(y)), grey.width());
    }
    return file;
}

// A GIF of black and white pixels whose codes never outgrow three bits: a
// clear code before every second pixel keeps the table from growing.
QByteArray BlackAndWhiteGif(const QImage& image) {
    QList<int> codes;
    int pixel = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x, ++pixel) {
            if (pixel % 2 == 0)
                codes << 4;
            codes << (qGray(image.pixel(x, y)) > 127 ? 1 : 0);
        }
    codes << 5;
    QByteArray data;
    quint32 bits = 0;
    int count = 0;
    for (int code : codes) {
        bits |= quint32(code) << count;
        count += 3;
        for (; count >= 8; count -= 8, bits >>= 8)
            data.append(static_cast<char>(bits & 0xFF));
    }
    if (count > 0)
        data.append(static_cast<char>(bits & 0xFF));
    ByteWriter gif;
    gif.Raw("GIF89a").U16({image.width(), image.height()}).U8({0x80, 0, 0});
    gif.U8({0, 0, 0, 255, 255, 255});
    gif.U8({0x2C}).U16({0, 0, image.width(), image.height()}).U8({0, 2});
    for (qsizetype at = 0; at < data.size(); at += 255) {
        const QByteArray block = data.mid(at, 255);
        gif.U8({static_cast<int>(block.size())}).Raw(block);
    }
    return gif.U8({0, 0x3B}).Bytes();
}

quint32 Crc32(const QByteArray& bytes) {
    quint32 crc = 0xFFFFFFFFu;
    for (char byte : bytes) {
        crc ^= static_cast<quint8>(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

QByteArray BigEndian(quint32 value) {
    QByteArray bytes;
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes.append(static_cast<char>((value >> shift) & 0xFF));
    return bytes;
}

QByteArray Chunk(const char* type, const QByteArray& data) {
    const QByteArray typed = QByteArray(type) + data;
    return BigEndian(static_cast<quint32>(data.size())) + typed + BigEndian(Crc32(typed));
}

// 100 bytes of PNG declaring w x h.
QByteArray PngHeaderOnly(quint32 w, quint32 h) {
    QByteArray header;
    for (quint32 value : {w, h})
        header += BigEndian(value);
    header.append(QByteArray("\x08\x02\x00\x00\x00", 5));
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    png += Chunk("IHDR", header);
    // The pixels' chunk begins, and the file ends long before they do.
    return png + Chunk("IDAT", QByteArray(100 - png.size() - 12, '\0'));
}

// A 32-bit BMP stored top row first, as a negative height says.
QByteArray TopDownBmp(const QImage& picture) {
    const QImage image = picture.convertToFormat(QImage::Format_RGB32);
    const int rowBytes = image.width() * 4;
    ByteWriter bmp;
    bmp.Raw("BM").U32({54 + rowBytes * image.height(), 0, 54});
    bmp.U32({40, image.width(), -image.height()}).U16({1, 32});
    bmp.U32({0, rowBytes * image.height(), 0, 0, 0, 0});
    for (int y = 0; y < image.height(); ++y)
        bmp.Raw(QByteArray(reinterpret_cast<const char*>(image.constScanLine(y)), rowBytes));
    return bmp.Bytes();
}

class SkeletonizeFileTest : public testing::Test {
protected:
    QString Path(const QString& name) const { return files_.Path(name); }

    QString Save(const QString& name, const QImage& image, const char* format,
                 int quality = -1) const {
        QImageWriter writer(Path(name), format);
        writer.setQuality(quality);
        EXPECT_TRUE(writer.write(image)) << writer.errorString().toStdString();
        return Path(name);
    }

    QString Write(const QString& name, const QByteArray& bytes) const {
        return files_.Write(name, bytes);
    }

    QByteArray Run(const QString& input, const SkeletonizeOptions& options = {}) const {
        const QString output = Path(QStringLiteral("result.bmp"));
        QFile::remove(output);
        SkeletonizeFile(input, output, options);
        return TempFiles::Read(output);
    }

    // The bytes the window saves for exactly white shapes; no option may
    // change them for the same shapes.
    QByteArray Expected(const QImage& whiteShapes = WhiteShapes()) const {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        WriteBmp(whiteShapes, buffer); // any 32-bit BMP will do as the input
        const QString input = Write(QStringLiteral("expected-in.bmp"), buffer.data());
        return Run(input);
    }

    static std::string Message(const std::function<void()>& call) {
        try {
            call();
        } catch (const Exception& e) {
            return e.Message().toStdString();
        }
        return "(no exception)";
    }

private:
    TempFiles files_;
};

TEST_F(SkeletonizeFileTest, TheDefaultThinsExactWhiteToRedOnBlack) {
    const QImage result = QImage::fromData(Expected());
    ASSERT_EQ(result.size(), WhiteShapes().size());
    EXPECT_EQ(result.pixel(10, 2), 0xFF000000u) << "background";
    qint64 red = 0;
    for (int y = 0; y < result.height(); ++y)
        for (int x = 0; x < result.width(); ++x)
            red += result.pixel(x, y) == Red;
    EXPECT_GT(red, 30);
    EXPECT_LT(red, 120) << "lines, not areas";
}

// The kind decides the command's exit status and the Python exception; the system's reason
// travels with a file's failure.
TEST_F(SkeletonizeFileTest, FailuresSayWhatKindTheyAreAndTheSystemsReason) {
    const QString good = Save(QStringLiteral("good.bmp"), WhiteShapes(), "bmp");
    const QString broken =
        Write(QStringLiteral("broken.bmp"), QByteArray("BM") + QByteArray(60, 0));
    const struct {
        const char* name;
        QString input;
        QString output;
        SkeletonizeOptions options;
        Exception::Kind kind;
        int systemError;
    } rows[] = {
        {"missing picture",
         Path("missing.bmp"),
         Path("out.bmp"),
         {},
         Exception::Kind::File,
         ENOENT},
        {"folder as picture", Path("."), Path("out.bmp"), {}, Exception::Kind::File, 0},
        {"missing result folder", good, Path("no/out.bmp"), {}, Exception::Kind::File, ENOENT},
        {"broken picture", broken, Path("out.bmp"), {}, Exception::Kind::Picture, 0},
        {"lossy result", good, Path("out.jpg"), {}, Exception::Kind::Usage, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        try {
            SkeletonizeFile(row.input, row.output, row.options);
            ADD_FAILURE() << "no exception";
        } catch (const Exception& e) {
            EXPECT_EQ(e.GetKind(), row.kind) << e.what();
            EXPECT_EQ(e.SystemError(), row.systemError) << e.what();
        }
    }
}

TEST_F(SkeletonizeFileTest, EverySelectionFindsTheSameShapes) {
    const auto selection = [](int threshold, bool otsu, bool invert) {
        SkeletonizeOptions options;
        options.shapes = {threshold, otsu, invert};
        return options;
    };
    QImage noisyPaper = Shapes(0xFF303030u, 0xFFE0E0E0u);
    for (int x = 0; x < noisyPaper.width(); x += 3)
        noisyPaper.setPixel(x, 0, 0xFFC8C8C8u);
    const struct {
        const char* name;
        QImage picture;
        SkeletonizeOptions options;
    } rows[] = {
        {"grey ink at its threshold", Shapes(0xFF808080u, 0xFF7F7F7Fu),
         selection(128, false, false)},
        {"threshold 0 selects every pixel the inverse leaves", Shapes(0xFF000000u, 0xFFFFFFFFu),
         selection(1, false, true)},
        {"otsu between two greys", Shapes(0xFFB4B4B4u, 0xFF3C3C3Cu), selection(255, true, false)},
        {"dark ink on white", Shapes(0xFF000000u, 0xFFFFFFFFu), selection(255, false, true)},
        {"dark ink on noisy paper", noisyPaper, selection(255, true, true)},
        {"transparent white is background",
         Shapes(0xFFFFFFFFu, 0x00FFFFFFu, QImage::Format_ARGB32),
         {}},
        {"and stays background inverted", Shapes(0xFF000000u, 0x00000000u, QImage::Format_ARGB32),
         selection(255, false, true)},
    };
    const QByteArray expected = Expected();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Run(Save("shapes.png", row.picture, "png"), row.options), expected);
    }
}

TEST_F(SkeletonizeFileTest, OtsuSplitsRightAboveTheDarkerOfTwoGreys) {
    EXPECT_EQ(OtsuThreshold(Shapes(0xFFB4B4B4u, 0xFF3C3C3Cu)), 0x3C + 1);
    QImage transparentBright = Shapes(0xFF646464u, 0xFF0A0A0Au, QImage::Format_ARGB32);
    transparentBright.setPixel(0, 0, 0x00FFFFFFu);
    EXPECT_EQ(OtsuThreshold(transparentBright), 0x0A + 1) << "transparent pixels do not count";
}

TEST_F(SkeletonizeFileTest, EveryFormatIsReadFromItsContent) {
    const QImage shapes = WhiteShapes();
    SkeletonizeOptions halfGrey;
    halfGrey.shapes.threshold = 128;
    const struct {
        const char* name;
        const char* format;
        QImage picture;
        SkeletonizeOptions options;
        int quality;
    } rows[] = {
        {"picture.png", "png", shapes, {}, -1},
        {"png-named.bmp", "png", shapes, {}, -1},
        {"palette.png", "png", shapes.convertToFormat(QImage::Format_Indexed8), {}, -1},
        {"photo.jpg", "jpeg", shapes, halfGrey, 100},
        {"rgb.tif", "tiff", shapes, {}, -1},
        {"grey.tiff", "tiff", shapes.convertToFormat(QImage::Format_Grayscale8), {}, -1},
        {"grey16.tif", "tiff", shapes.convertToFormat(QImage::Format_Grayscale16), {}, -1},
        {"palette.tif", "tiff", shapes.convertToFormat(QImage::Format_Indexed8), {}, -1},
        {"picture.webp", "webp", shapes, halfGrey, 100},
        {"picture.ppm", "ppm", shapes, {}, -1},
        {"picture.pgm", "pgm", shapes, {}, -1},
        {"picture.pbm", "pbm", shapes.convertToFormat(QImage::Format_Mono), {}, -1},
        {"no-extension", "bmp", shapes, {}, -1},
    };
    const QByteArray expected = Expected();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Run(Save(row.name, row.picture, row.format, row.quality), row.options), expected);
    }
}

TEST_F(SkeletonizeFileTest, EachPageOfATiffGivesAResultOfItsOwn) {
    const QImage second = WhiteShapes().mirrored(true, false);
    const QString input = Write("scan.tif", GreyTiff({WhiteShapes(), second}));
    QDir().mkpath(Path("out"));

    const SkeletonizeResult result = SkeletonizeFile(input, Path("out/scan.bmp"), {});

    EXPECT_EQ(result.outputs, QStringList({Path("out/scan.bmp"), Path("out/scan-p2.bmp")}));
    EXPECT_EQ(result.pixels, 2 * 48 * 32);
    const QByteArray firstResult = TempFiles::Read(Path("out/scan.bmp"));
    const QByteArray secondResult = TempFiles::Read(Path("out/scan-p2.bmp"));
    EXPECT_EQ(firstResult, Expected());
    EXPECT_EQ(secondResult, Expected(second));
}

TEST_F(SkeletonizeFileTest, StandardOutputTakesTheFirstPageAndSaysSo) {
    const QString input = Write("scan.tif", GreyTiff({WhiteShapes(), WhiteShapes()}));
    QProcess program;
    program.start(QStringLiteral(SKELETONIZE_PATH), {input, "-o", "-"});
    program.waitForFinished(-1);

    EXPECT_EQ(program.exitCode(), 0);
    EXPECT_EQ(program.readAllStandardOutput(), Expected());
    EXPECT_TRUE(program.readAllStandardError().contains(
        ": warning: only the first page goes to standard output"));
}

TEST_F(SkeletonizeFileTest, PagesAfterTheFirstAreNamedAfterIt) {
    const struct {
        const char* output;
        int page;
        const char* name;
    } rows[] = {
        {"out/scan.bmp", 1, "out/scan.bmp"},
        {"out/scan.bmp", 2, "out/scan-p2.bmp"},
        {"scan", 3, "scan-p3"},
        {"v1.2/scan", 2, "v1.2/scan-p2"},
        {"./archive.tar.tif", 2, "./archive.tar-p2.tif"},
        {"out/.hidden", 2, "out/.hidden-p2"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(PageOutput(QString::fromUtf8(row.output), row.page), QString::fromUtf8(row.name))
            << row.output;
}

TEST_F(SkeletonizeFileTest, ResultsAreWrittenInTheFormatAskedFor) {
    const QImage red = QImage::fromData(Expected()).convertToFormat(QImage::Format_RGB32);
    const struct {
        const char* output;
        const char* format;
        const char* written;
    } rows[] = {
        {"result.png", "", "png"},    {"result.tif", "", "tiff"}, {"result.TIFF", "", "tiff"},
        {"result.out", "png", "png"}, {"result.out", "", "bmp"},  {"result.png", "tif", "tiff"},
    };
    const QString input = Save("shapes.png", WhiteShapes(), "png");
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.output) + " " + row.format);
        SkeletonizeOptions options;
        options.format = QString::fromLatin1(row.format);
        SkeletonizeFile(input, Path(row.output), options);
        QImageReader reader(Path(row.output));
        EXPECT_EQ(reader.format(), row.written);
        EXPECT_EQ(reader.read().convertToFormat(QImage::Format_RGB32), red);
    }
}

TEST_F(SkeletonizeFileTest, MasksAreOneBitWhiteSkeletonsAndOverlaysKeepThePicture) {
    const QImage red = QImage::fromData(Expected()).convertToFormat(QImage::Format_RGB32);
    const QImage source = Shapes(0xFF000000u, 0xFFF0F0F0u);
    const QString input = Save("ink.png", source, "png");
    SkeletonizeOptions options;
    options.shapes = {200, false, true};

    options.style = ResultStyle::Mask;
    for (const char* name : {"mask.bmp", "mask.png", "mask.tif"}) {
        SCOPED_TRACE(name);
        SkeletonizeFile(input, Path(name), options);
        const QImage mask(Path(name));
        EXPECT_EQ(mask.depth(), 1);
        for (int y = 0; y < red.height(); ++y)
            for (int x = 0; x < red.width(); ++x)
                ASSERT_EQ(mask.pixel(x, y), red.pixel(x, y) == Red ? 0xFFFFFFFFu : 0xFF000000u)
                    << x << "," << y;
    }

    options.style = ResultStyle::Overlay;
    SkeletonizeFile(input, Path("overlay.png"), options);
    const QImage overlay = QImage(Path("overlay.png")).convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < red.height(); ++y)
        for (int x = 0; x < red.width(); ++x)
            ASSERT_EQ(overlay.pixel(x, y), red.pixel(x, y) == Red ? Red : source.pixel(x, y))
                << x << "," << y;
}

// Writers copy a 1-bit line whole, so bits past the width must not depend on
// what the memory held before: the same picture gives the same file.
TEST(ResultStyleTest, MaskLinesArePaddedWithZeroBits) {
    skel::BinaryGrid skeleton(5, 3);
    skeleton.set(4, 1, true);
    for (int y = 0; y < skeleton.height(); ++y) {
        std::array<uchar, 4> line;
        line.fill(0xFF);
        DrawMaskRow(skeleton, y, line.data(), qsizetype(line.size()));
        EXPECT_EQ(line[0], y == 1 ? 0x08 : 0x00) << y;
        for (std::size_t i = 1; i < line.size(); ++i)
            ASSERT_EQ(line[i], 0) << "line " << y << ", byte " << i;
    }
}

TEST_F(SkeletonizeFileTest, APictureWithoutShapesIsWrittenWithAWarning) {
    const QString input = Save("black.png", Shapes(0xFF000000u, 0xFF101010u), "png");
    SkeletonizeOptions inverted;
    inverted.shapes.invert = true;
    inverted.shapes.threshold = 0;

    for (const SkeletonizeOptions& options : {SkeletonizeOptions{}, inverted}) {
        const SkeletonizeResult result = SkeletonizeFile(input, Path("blank.bmp"), options);
        ASSERT_EQ(result.warnings.size(), 1);
        EXPECT_TRUE(result.warnings[0].contains("--invert")) << result.warnings[0].toStdString();
        EXPECT_TRUE(result.warnings[0].contains("--threshold")) << result.warnings[0].toStdString();
        EXPECT_EQ(QImage(Path("blank.bmp")).size(), QSize(48, 32));
    }
    EXPECT_TRUE(
        SkeletonizeFile(Save("white.png", WhiteShapes(), "png"), Path("r.bmp")).warnings.isEmpty());
}

TEST_F(SkeletonizeFileTest, FailuresSayWhatIsWrongAndWriteNothing) {
    QDir().mkpath(Path("folder"));
    QByteArray gif = BlackAndWhiteGif(WhiteShapes());
    gif[29] = 13; // the frame's code size, beyond what LZW allows
    const QByteArray tiff = GreyTiff({WhiteShapes()});
    const struct {
        const char* name;
        QByteArray content;
        const char* message;
    } rows[] = {
        {"empty.bmp", "", "File is empty"},
        {"folder", {}, "Is a folder; use -r to skeletonize the pictures in it"},
        {"notes.txt", "no picture", "Not a picture in a known format"},
        // Read a row at a time, a picture may be larger than a bitmap can be;
        // this one ends in its header.
        {"huge.png", PngHeaderOnly(60000, 60000), "PNG image is not valid"},
        {"truncated.tif", tiff.left(tiff.size() - 200),
         "TIFF image is truncated: page 1's image data needs 1658 bytes, but the file ends at "
         "byte 1458; --allow-truncated keeps what can be read"},
        {"bad-frame.gif", gif, "GIF image is not valid"},
        {"zero.bmp",
         ByteWriter()
             .Raw("BM")
             .U32({54, 0, 54, 40, 0, 0})
             .U16({1, 32})
             .U32({0, 0, 0, 0, 0, 0})
             .Bytes(),
         "Picture has no pixels"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const QString input = row.content.isNull() ? Path(row.name) : Write(row.name, row.content);
        EXPECT_EQ(Message([&] { SkeletonizeFile(input, Path("result.bmp")); }), row.message);
        EXPECT_FALSE(QFileInfo::exists(Path("result.bmp")));
        QFile::remove(Path("result.bmp"));
    }
    SkeletonizeOptions overlay;
    overlay.style = ResultStyle::Overlay;
    EXPECT_EQ(Message([&] { SkeletonizeFile(Path("huge.png"), Path("result.bmp"), overlay); }),
              "PNG image is not valid")
        << "an overlay reads the rows again rather than hold the picture";
}

TEST_F(SkeletonizeFileTest, RowsReadStraightIntoTheGridGiveTheWholePicturesBytes) {
    const struct {
        const char* name;
        QByteArray content;
    } inputs[] = {
        {"rgb.png", {}},
        {"argb.png", {}},
        {"grey.png", {}},
        {"grey16.png", {}},
        {"rgba64.png", {}},
        {"palette.png", {}},
        {"mono.png", {}},
        {"bgr24.bmp", {}},
        {"palette8.bmp", {}},
        {"mono.bmp", {}},
        {"top-down.bmp", TopDownBmp(Greys(QImage::Format_RGB32))},
        {"rgb.jpg", {}},
        {"grey.jpg", {}},
    };
    const QImage::Format formats[] = {QImage::Format_RGB32,      QImage::Format_ARGB32,
                                      QImage::Format_Grayscale8, QImage::Format_Grayscale16,
                                      QImage::Format_RGBA64,     QImage::Format_Indexed8,
                                      QImage::Format_Mono,       QImage::Format_RGB888,
                                      QImage::Format_Indexed8,   QImage::Format_Mono,
                                      QImage::Format_RGB32, // top-down.bmp: its own bytes
                                      QImage::Format_RGB32,      QImage::Format_Grayscale8};
    QStringList files;
    for (std::size_t i = 0; i < std::size(inputs); ++i) {
        const QString name = QLatin1String(inputs[i].name);
        files << (inputs[i].content.isEmpty()
                      ? Save(name, Greys(formats[i]), QFileInfo(name).suffix().toLatin1())
                      : Write(name, inputs[i].content));
    }
    // An interlaced PNG is read whole, to the same result.
    QImageWriter interlaced(Path("interlaced.png"), "png");
    interlaced.setOptimizedWrite(true);
    interlaced.setProgressiveScanWrite(true);
    ASSERT_TRUE(interlaced.write(Greys(QImage::Format_RGB32)));
    files << Path("interlaced.png");
    // Pictures with a colour profile and text, which an overlay says again.
    QImage profiled = Greys(QImage::Format_RGB32);
    profiled.setColorSpace(QColorSpace::AdobeRgb);
    profiled.setText(QStringLiteral("Title"), QStringLiteral("plain"));
    profiled.setText(QStringLiteral("Comment"), QStringLiteral("d\u00e9j\u00e0 \u2713"));
    files << Save("profiled.png", profiled, "png") << Save("profiled.jpg", profiled, "jpg");

    for (const QString& input : files)
        ExpectStreamedAsWhole(input, 1, Path("."), {"bmp", "png", "tif"});
}

TEST_F(SkeletonizeFileTest, BrokenRowsSayWhatTheWholePictureReaderSays) {
    const QByteArray png = TempFiles::Read(Save("good.png", Greys(QImage::Format_RGB32), "png"));
    const QByteArray bmp = TempFiles::Read(Save("good.bmp", Greys(QImage::Format_RGB32), "bmp"));
    QByteArray badCrc = png;
    badCrc[png.indexOf("IDAT") + 20] = static_cast<char>(badCrc[png.indexOf("IDAT") + 20] ^ 0x55);
    const QByteArray palette =
        TempFiles::Read(Save("palette.bmp", Greys(QImage::Format_Indexed8), "bmp"));
    const struct {
        const char* name;
        QByteArray content;
    } rows[] = {
        {"pixels-cut.png", png.left(png.size() - 40)},
        {"end-missing.png", png.left(png.size() - 12)},
        {"bad-crc.png", badCrc},
        {"signature-only.png", png.left(8)},
        {"huge-width.png", PngHeaderOnly(2000000, 10)},
        {"pixels-cut.bmp", bmp.left(bmp.size() - 10)},
        {"header-cut.bmp", bmp.left(30)},
        {"palette-cut.bmp", palette.left(54 + 100)},
        {"pixels-past-end.bmp",
         ByteWriter().Raw(bmp.left(10)).U32({0x7FFFFFFF}).Raw(bmp.mid(14)).Bytes()},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const QString input = Write(row.name, row.content);
        const std::string expected = WholePicturePath(input, {}, Path("whole.bmp"));
        EXPECT_EQ(Message([&] { SkeletonizeFile(input, Path("result.bmp")); }), expected);
        EXPECT_FALSE(QFileInfo::exists(Path("result.bmp")));
    }
}

// Orientation 6: the stored rows are the picture turned a quarter to the left.
TEST_F(SkeletonizeFileTest, AJpegIsTurnedAsItsOrientationSays) {
    QImage wide(48, 16, QImage::Format_RGB32);
    wide.fill(Qt::black);
    QPainter(&wide).fillRect(4, 4, 40, 8, Qt::white);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(wide.save(&buffer, "jpg", 100));
    const QByteArray exif = ByteWriter()
                                .Raw("Exif")
                                .U16({0})
                                .Raw("II*")
                                .U8({0})
                                .U32({8})
                                .U16({1, 0x0112, 3})
                                .U32({1})
                                .U16({6, 0})
                                .U32({0})
                                .Bytes();
    const QByteArray jpeg = buffer.data().left(2) + QByteArray("\xFF\xE1", 2) +
                            BigEndian(quint32(exif.size() + 2)).right(2) + exif +
                            buffer.data().mid(2);

    SkeletonizeOptions mask;
    mask.style = ResultStyle::Mask;
    mask.shapes.threshold = 128;
    SkeletonizeFile(Write("turned.jpg", jpeg), Path("turned.png"), mask);

    const QImage result(Path("turned.png"));
    EXPECT_EQ(result.size(), QSize(16, 48)) << "shown upright, as viewers show it";
}

TEST_F(SkeletonizeFileTest, GreyPicturesUnderATwoColourRuleAreWarnedOfOnce) {
    // White shapes blurred at their edges, and dark ink on grainy paper.
    QImage blurred = WhiteShapes();
    for (int y = 0; y < blurred.height(); ++y)
        for (int x = 0; x < blurred.width(); ++x)
            if (qGray(blurred.pixel(x, y)) == 255 && (x + y) % 3 != 0)
                blurred.setPixel(x, y, qRgb(230, 230, 230));
    QImage paper = Shapes(0xFF202020u, 0xFFFFFFFFu);
    for (int y = 0; y < paper.height(); ++y)
        for (int x = 0; x < paper.width(); ++x)
            if (qGray(paper.pixel(x, y)) == 255 && (x * 7 + y) % 4 != 0)
                paper.setPixel(x, y, qRgb(200 + x % 40, 200 + x % 40, 200 + x % 40));
    const QString twoColours = Save("two.png", WhiteShapes(), "png");
    const QString grey = Save("grey.png", blurred, "png");
    const QString greyTiff = Write("grey.tif", GreyTiff({blurred, blurred}));
    const QString scan = Save("scan.bmp", paper, "bmp");
    const auto options = [](int threshold, bool otsu, bool invert) {
        SkeletonizeOptions o;
        o.shapes = {threshold, otsu, invert};
        return o;
    };
    const struct {
        const char* name;
        QString input;
        SkeletonizeOptions options;
        const char* says; // nullptr: no warning about greys
    } rows[] = {
        {"two colours", twoColours, {}, nullptr},
        {"grey", grey, {}, "bright pixels are exactly white"},
        {"grey, two pages", greyTiff, {}, "bright pixels are exactly white"},
        {"grey with a threshold", grey, options(200, false, false), nullptr},
        {"scan inverted", scan, options(255, false, true), "are light grey"},
        {"scan by Otsu", scan, options(255, true, true), nullptr},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const QStringList warnings =
            SkeletonizeFile(row.input, Path("r.png"), row.options).warnings;
        const QStringList said = warnings.filter("--threshold otsu");
        if (!row.says) {
            EXPECT_TRUE(said.isEmpty()) << said.join('|').toStdString();
            continue;
        }
        ASSERT_EQ(said.size(), 1) << warnings.join('|').toStdString();
        EXPECT_TRUE(said.front().contains(row.says)) << said.front().toStdString();
    }
}

TEST_F(SkeletonizeFileTest, CutFilesFailSayingWhereTheyEndUnlessAllowed) {
    const auto encoded = [](const QImage& image, const char* format) {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        EXPECT_TRUE(image.save(&buffer, format));
        return buffer.data();
    };
    const QByteArray tiff = GreyTiff({WhiteShapes(), WhiteShapes()});
    const struct {
        const char* name;
        QByteArray whole;
        const char* says;
    } rows[] = {
        {"cut.jpg", encoded(WhiteShapes(), "jpg"),
         "JPEG image is truncated: the file ends at byte"},
        {"cut.gif", BlackAndWhiteGif(WhiteShapes()),
         "GIF image is truncated: the file ends at byte"},
        {"cut.webp", encoded(WhiteShapes(), "webp"), "WebP image is truncated: its header needs"},
        // Readers would give the first page and drop the second without a word.
        {"cut.tif", tiff, "TIFF image is truncated: page 2"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const QString input = Write(row.name, row.whole.left(row.whole.size() * 6 / 10));

        const std::string refused = Message([&] { SkeletonizeFile(input, Path("result.bmp")); });

        EXPECT_EQ(refused.rfind(row.says, 0), 0u) << refused;
        EXPECT_NE(refused.find("--allow-truncated keeps what can be read"), std::string::npos);
        EXPECT_FALSE(QFileInfo::exists(Path("result.bmp")));
        EXPECT_NO_THROW(SkeletonizeFile(Write("whole", row.whole), Path("whole.bmp")));
    }

    SkeletonizeOptions allowed;
    allowed.limits.allowTruncated = true;
    const SkeletonizeResult kept = SkeletonizeFile(Path("cut.jpg"), Path("result.bmp"), allowed);
    ASSERT_FALSE(kept.warnings.isEmpty());
    EXPECT_TRUE(kept.warnings.front().endsWith("kept what could be read"));
    EXPECT_TRUE(QFileInfo::exists(Path("result.bmp")));
}

TEST_F(SkeletonizeFileTest, WritingFailuresGiveTheSystemsReason) {
    const QString input = Save("shapes.png", WhiteShapes(), "png");
    EXPECT_EQ(Message([&] { SkeletonizeFile(input, "/sys/result.bmp"); }),
              "Cannot create file /sys/result.bmp: Permission denied");
    EXPECT_EQ(Message([&] { SkeletonizeFile(input, Path("missing/result.bmp")); }),
              "Cannot create file " + Path("missing/result.bmp").toStdString() +
                  ": No such file or directory");
}

TEST_F(SkeletonizeFileTest, LossyAndReadOnlyFormatsAreRefusedForResults) {
    const QString input = Save("shapes.png", WhiteShapes(), "png");
    EXPECT_EQ(Message([&] { SkeletonizeFile(input, Path("result.jpg")); }),
              "JPEG is lossy and would blur the skeleton; write BMP, PNG or TIFF instead");
    EXPECT_EQ(Message([&] { SkeletonizeFile(input, Path("result.gif")); }),
              "GIF results cannot be written; write BMP, PNG or TIFF instead");
    EXPECT_FALSE(QFileInfo::exists(Path("result.jpg")));
}

TEST_F(SkeletonizeFileTest, FoldersAreSearchedOnlyWhenAskedAndKeepTheirLayout) {
    QDir().mkpath(Path("scans/2024/may"));
    for (const char* name : {"scans/a.png", "scans/2024/b.tif", "scans/2024/may/c.BMP"})
        Write(name, "x");
    Write("scans/notes.txt", "x");

    const std::vector<Job> jobs = PlanOutputs({{Path("scans")}, Path("out"), true, "png"});

    ASSERT_EQ(jobs.size(), 3u);
    EXPECT_EQ(jobs[0].output, Path("out/2024/b.png"));
    EXPECT_EQ(jobs[1].output, Path("out/2024/may/c.png"));
    EXPECT_EQ(jobs[2].output, Path("out/a.png"));
    EXPECT_TRUE(QFileInfo(Path("out/2024/may")).isDir());
    for (const Job& job : jobs)
        EXPECT_TRUE(job.error.isEmpty()) << job.error.toStdString();

    const QString start = QDir::currentPath();
    QDir::setCurrent(Path(""));
    const std::vector<Job> relative = PlanOutputs({{"scans/"}, "out3", true, "bmp"});
    QDir::setCurrent(start);
    ASSERT_EQ(relative.size(), 3u);
    EXPECT_EQ(relative[0].output, "out3/2024/b.bmp") << "the folder's own name is not kept";

    const std::vector<Job> unasked = PlanOutputs({{Path("scans")}, Path("out2"), false, "bmp"});
    ASSERT_EQ(unasked.size(), 1u);
    EXPECT_EQ(unasked[0].error, "Is a folder; use -r to skeletonize the pictures in it");
}

} // namespace
