// Writes the starting corpus of each fuzzer: small valid pictures covering
// the variants each reader knows, built with the tests' own builders.
#include "BmpBuilder.h"
#include "MetafileBuilder.h"
#include "TiffBuilder.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImageWriter>
#include <QPainter>
#include <QtEndian>
#include <cstdio>
#include <tiffio.h>
#include <utility>
#include <vector>

namespace {

using Seeds = std::vector<std::pair<const char*, QByteArray>>;

// Entries are four bytes, the last zero, and differ from one another so that a mixed-up index
// shows. The products wrap at 256: entry 7 is 259, 637 and 91, stored as 3, 125 and 91.
QByteArray Palette(int colors) {
    ByteWriter palette;
    for (int i = 0; i < colors; ++i)
        palette.U8({i * 37 & 0xFF, i * 91 & 0xFF, i * 13 & 0xFF, 0});
    return palette.Bytes();
}

// Fills the bytes with a fixed sequence, so every run writes the same corpus. As 29 is odd, the
// values repeat only after 256 bytes; byte 9 is 268, stored as 12.
QByteArray Pixels(int bytes) {
    QByteArray pixels(bytes, '\0');
    for (int i = 0; i < bytes; ++i)
        pixels[i] = static_cast<char>(i * 29 + 7);
    return pixels;
}

// Gives the 12 bytes of three 32-bit masks, red first, the order in which a bitmap stores them.
QByteArray Masks(long long red, long long green, long long blue) {
    return ByteWriter().U32({red, green, blue}).Bytes();
}

Seeds BmpSeeds() {
    // For 4 x 3 pixels: a run of four 1s, end of line, three literal pixels 2 1 2 with a padding
    // byte, a jump of one pixel right and none down, then end of bitmap. The last row is never
    // written, which the format allows.
    const QByteArray rle8 =
        ByteWriter().U8({4, 1, 0, 0, 0, 3, 2, 1, 2, 0, 0, 2, 1, 0, 0, 1}).Bytes();
    // Here a byte holds two pixels: the run of five alternates 1 2 1 2 1, and the three literals 2
    // 1 2 take two bytes, whose last half is unused. Two is already even, so no padding byte
    // follows.
    const QByteArray rle4 = ByteWriter().U8({5, 0x12, 0, 0, 0, 3, 0x21, 0x20, 0, 1}).Bytes();
    QByteArray v4 = InfoHeader(3, 2, 32, 3, 0, 108);
    // A header of 108 bytes holds the masks itself, from byte 40 on, so the part between header
    // and pixels stays empty for this seed.
    v4.replace(40, 12, Masks(0xFF000000, 0x00FF0000, 0x0000FF00));
    // The byte counts given to Pixels follow from rows padded to four bytes: 9 pixels of 1 bit
    // need 2 bytes, padded to 4, and three rows make 12. Change a size or depth and its count must
    // change too. The core header's palette has three bytes an entry, hence 256 * 3 = 768.
    return {
        {"1bit", BuildBmp({InfoHeader(9, 3, 1), Palette(2), Pixels(12)})},
        {"4bit", BuildBmp({InfoHeader(5, 3, 4, 0, 5), Palette(5), Pixels(12)})},
        {"8bit", BuildBmp({InfoHeader(5, 3, 8), Palette(256), Pixels(24)})},
        {"16bit", BuildBmp({InfoHeader(3, 3, 16), {}, Pixels(24)})},
        {"16bit-565",
         BuildBmp({InfoHeader(3, 3, 16, 3), Masks(0xF800, 0x07E0, 0x001F), Pixels(24)})},
        {"24bit", BuildBmp({InfoHeader(3, 3, 24), {}, Pixels(36)})},
        {"32bit", BuildBmp({InfoHeader(3, 3, 32), {}, Pixels(36)})},
        {"32bit-masks",
         BuildBmp({InfoHeader(3, 3, 32, 3), Masks(0xFF0000, 0xFF00, 0xFF), Pixels(36)})},
        {"32bit-alpha-masks",
         BuildBmp({InfoHeader(3, 3, 32, 6), Masks(0xFF0000, 0xFF00, 0xFF) + QByteArray(4, '\xFF'),
                   Pixels(36)})},
        {"top-down", BuildBmp({InfoHeader(3, -3, 24), {}, Pixels(36)})},
        {"core", BuildBmp({CoreHeader(9, 3, 8), Palette(256).left(768), Pixels(36)})},
        {"os2-short", BuildBmp({InfoHeader(3, 3, 24, 0, 0, 16), {}, Pixels(36)})},
        {"v4-masks", BuildBmp({v4, {}, Pixels(24)})},
        {"v5", BuildBmp({InfoHeader(3, 3, 24, 0, 0, 124), {}, Pixels(36)})},
        {"rle8", BuildBmp({InfoHeader(4, 3, 8, 1, 3), Palette(3), rle8})},
        {"rle4", BuildBmp({InfoHeader(5, 3, 4, 2, 3), Palette(3), rle4})},
    };
}

// Draws in ARGB first and converts afterwards, so each format starts from the same gradient. Sides
// up to 16 keep the channels within a byte: at 15, 15 the red and green are 240 and the alpha is
// 30 * 8 = 240.
QImage Pattern(int side, QImage::Format format) {
    QImage image(side, side, QImage::Format_ARGB32);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            image.setPixel(x, y, qRgba(x * 16, y * 16, 0xFF, (x + y) * 8));
    return image.convertToFormat(format);
}

QByteArray Encode(const QImage& image, const char* format) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, format).write(image);
    return buffer.data();
}

// An icon directory of one entry holding a PNG, as newer icons do.
QByteArray PngIcon(const QImage& image) {
    const QByteArray png = Encode(image, "png");
    // The image starts at byte 22: 6 bytes of directory header and 16 of the single entry. Width
    // and height have one byte each.
    return ByteWriter()
        .U16({0, 1, 1})
        .U8({image.width(), image.height(), 0, 0})
        .U16({1, 32})
        .U32({png.size(), 22})
        .Raw(png)
        .Bytes();
}

Seeds IconSeeds() {
    return {
        {"argb-16", Encode(Pattern(16, QImage::Format_ARGB32), "ico")},
        {"rgb-8", Encode(Pattern(8, QImage::Format_RGB32), "ico")},
        {"indexed-4", Encode(Pattern(4, QImage::Format_Indexed8), "ico")},
        {"mono-8", Encode(Pattern(8, QImage::Format_Mono), "ico")},
        {"png-8", PngIcon(Pattern(8, QImage::Format_ARGB32))},
    };
}

// The builder's enhanced metafile with more records before its end.
QByteArray EnhancedWith(const QByteArray& records, int count) {
    constexpr int EndRecordSize = 20;
    QByteArray emf = EnhancedMetafile();
    // The end record must stay last, so the new ones go in just ahead of its 20 bytes.
    emf.insert(emf.size() - EndRecordSize, records);
    // The header states the file's length at byte 48 and its number of records at byte 52; both
    // have to grow with the insertion. The count is taken from the caller, not worked out from the
    // bytes, so it must match the records passed.
    qToLittleEndian<quint32>(static_cast<quint32>(emf.size()), emf.data() + 48);
    qToLittleEndian<quint32>(static_cast<quint32>(4 + count), emf.data() + 52);
    return emf;
}

Seeds EnhancedSeeds() {
    // A size is in bytes and includes the type and size fields: the ellipse has six 32-bit values,
    // so 24. The pen is created under handle 1 and selected by it before anything is drawn.
    const QByteArray shapes = ByteWriter()
                                  .U32({38, 28, 1, 0, 3, 0, 0x0000FF}) // create a red pen
                                  .U32({37, 12, 1})                    // select it
                                  .U32({42, 24, 5, 5, 60, 30})         // ellipse
                                  .U32({27, 16, 0, 0, 54, 16, 99, 49}) // move to, line to
                                  .U32({86, 40, 0, 0, 50, 40, 4})      // polygon of 4 points
                                  .U16({0, 0, 50, 0, 50, 40, 0, 40})
                                  .Bytes();
    // The mapping mode comes first, since the extents take effect only in a mode that lets them be
    // set. 200 x 100 units then map to 100 x 50, so the rectangle is drawn at half size.
    const QByteArray mapping = ByteWriter()
                                   .U32({17, 12, 8})       // anisotropic mapping
                                   .U32({9, 16, 200, 100}) // window extent
                                   .U32({11, 16, 100, 50}) // viewport extent
                                   .U32({43, 24, 0, 0, 200, 100})
                                   .Bytes();
    return {
        {"rectangle", EnhancedMetafile()},
        {"shapes", EnhancedWith(shapes, 6)},
        {"mapping", EnhancedWith(mapping, 4)},
    };
}

// The builder's Windows metafile, without the placeable header, with more
// records before its end.
QByteArray WindowsWith(const QByteArray& records) {
    constexpr int EndRecordSize = 6;
    QByteArray wmf = WindowsMetafile(false);
    wmf.insert(wmf.size() - EndRecordSize, records);
    // This header counts the file's length in 16-bit words, hence the half, and keeps it at byte
    // 6. A placeable header in front would move that field, which is why the plain variant is
    // used.
    qToLittleEndian<quint32>(static_cast<quint32>(wmf.size() / 2), wmf.data() + 6);
    return wmf;
}

Seeds WindowsSeeds() {
    // Sizes here are in 16-bit words and include the size field: the pen's 8 is two for the size,
    // one for the function and five parameters. Coordinates of single calls run backwards, so the
    // line goes to x 1400, y 700, while polygon points are x before y.
    const QByteArray shapes = ByteWriter()
                                  .U32({8})
                                  .U16({0x02FA, 0, 3, 0, 0xFF, 0}) // create a red pen
                                  .U32({4})
                                  .U16({0x012D, 1}) // select it
                                  .U32({5})
                                  .U16({0x0214, 100, 100}) // move to
                                  .U32({5})
                                  .U16({0x0213, 700, 1400}) // line to
                                  .U32({7})
                                  .U16({0x0418, 700, 1400, 100, 100}) // ellipse
                                  .U32({12})
                                  .U16({0x0324, 4, 0, 0, 1440, 0, 1440, 720, 0, 720}) // polygon
                                  .U32({8})
                                  .U16({0x0521, 2})
                                  .U8({'o', 'k'})
                                  .U16({300, 300}) // text out
                                  .Bytes();
    return {
        {"placeable", WindowsMetafile(true)},
        {"plain", WindowsMetafile(false)},
        {"shapes", WindowsWith(shapes)},
    };
}

// A 20 x 20 TIFF page of `samples` samples of `bits`, in strips of 7 rows or
// in tiles of 16.
TiffPage TiffOf(int photometric, int bits, int samples, int compression, bool tiled) {
    TiffPage page;
    page.width = 20;
    page.height = 20;
    page.photometric = photometric;
    page.bitsPerSample = bits;
    page.samplesPerPixel = samples;
    page.compression = compression;
    // Neither 7 nor 16 divides 20, so the edges are exercised: strips hold 7, 7 and 6 rows, and
    // the four tiles reach past the right and bottom sides.
    page.rowsPerStrip = 7;
    page.tileSide = tiled ? 16 : 0;
    // Each row is rounded up to whole bytes before the 20 rows are multiplied in: one sample of 1
    // bit gives 27 / 8 = 3 bytes a row, 60 in all.
    page.samples = Pixels((20 * samples * bits + 7) / 8 * 20);
    if (samples == 4)
        page.extraSample = EXTRASAMPLE_UNASSALPHA;
    if (photometric == PHOTOMETRIC_PALETTE)
        for (int i = 0; i < 3 << bits; ++i)
            page.colormap.push_back(static_cast<std::uint16_t>(i * 4099));
    return page;
}

// Every format Qt reads for us, in the variants the readers tell apart, and
// the TIFF layouts read a row at a time.
Seeds PictureSeeds() {
    const QImage rgb = Pattern(8, QImage::Format_RGB32);
    const QImage argb = Pattern(8, QImage::Format_ARGB32);
    const QImage grey = Pattern(8, QImage::Format_Grayscale8);
    const QImage mono = Pattern(8, QImage::Format_Mono);
    // Pages have 400 pixels at most, far below the 65536 beyond which the picture fuzzer turns an
    // input away. The two-page file changes depth, samples and compression between its pages.
    return {
        {"png-argb", Encode(argb, "png")},
        {"png-grey16", Encode(Pattern(8, QImage::Format_Grayscale16), "png")},
        {"png-indexed", Encode(Pattern(8, QImage::Format_Indexed8), "png")},
        {"jpeg", Encode(rgb, "jpeg")},
        {"jpeg-grey", Encode(grey, "jpeg")},
        {"tiff-argb", Encode(argb, "tiff")},
        {"tiff-grey16", Encode(Pattern(8, QImage::Format_Grayscale16), "tiff")},
        {"tiff-mono", Encode(mono, "tiff")},
        {"tiff-indexed", Encode(Pattern(8, QImage::Format_Indexed8), "tiff")},
        {"tiff-grey-lzw-strips",
         BuildTiff({TiffOf(PHOTOMETRIC_MINISBLACK, 8, 1, COMPRESSION_LZW, false)})},
        {"tiff-rgb-deflate-tiles",
         BuildTiff({TiffOf(PHOTOMETRIC_RGB, 8, 3, COMPRESSION_ADOBE_DEFLATE, true)})},
        {"tiff-rgba16-tiles", BuildTiff({TiffOf(PHOTOMETRIC_RGB, 16, 4, COMPRESSION_NONE, true)})},
        {"tiff-palette4-lzw-tiles",
         BuildTiff({TiffOf(PHOTOMETRIC_PALETTE, 4, 1, COMPRESSION_LZW, true)})},
        {"tiff-bilevel-packbits",
         BuildTiff({TiffOf(PHOTOMETRIC_MINISWHITE, 1, 1, COMPRESSION_PACKBITS, false)})},
        {"tiff-two-pages",
         BuildTiff({TiffOf(PHOTOMETRIC_MINISBLACK, 16, 1, COMPRESSION_NONE, false),
                    TiffOf(PHOTOMETRIC_RGB, 8, 4, COMPRESSION_LZW, false)})},
        {"webp", Encode(argb, "webp")},
        {"ppm", Encode(rgb, "ppm")},
        {"pgm", Encode(grey, "pgm")},
        {"pbm", Encode(mono, "pbm")},
    };
}

// Writes each seed to a file named after it, such as bmp/1bit, in a folder that may already exist.
// A rerun overwrites files of the same name and leaves others alone; the first failure, a short
// write included, stops it.
bool WriteSeeds(const QDir& root, const char* format, const Seeds& seeds) {
    if (!root.mkpath(format))
        return false;
    for (const auto& [name, bytes] : seeds) {
        QFile file(root.filePath(QStringLiteral("%1/%2").arg(format, name)));
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    // Has to precede the application object, which picks its platform plugin while being
    // constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QDir root(QString::fromLocal8Bit(argv[1]));
    // The chain stops at the first folder that fails; later seeds are not even built, and files
    // already written remain.
    const bool written =
        WriteSeeds(root, "bmp", BmpSeeds()) && WriteSeeds(root, "ico", IconSeeds()) &&
        WriteSeeds(root, "emf", EnhancedSeeds()) && WriteSeeds(root, "wmf", WindowsSeeds()) &&
        WriteSeeds(root, "picture", PictureSeeds());
    if (!written) {
        std::fprintf(stderr, "cannot write the corpus under %s\n", argv[1]);
        return 1;
    }
    return 0;
}
