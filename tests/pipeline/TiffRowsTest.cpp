/*
 * Packs one test picture into TIFF pages of many sample layouts, compressions and orientations,
 * and checks that reading them a row at a time agrees with reading them whole. Sample functions
 * turn a pixel into numbers, Pack() lays those out as bytes, Page() adds the tags, and BuildTiff()
 * makes the file that a test writes to disk or opens from memory. One test compares output files,
 * one compares the messages for damaged files, and the last two cover float and signed samples,
 * which are built from literal values instead of the picture.
 */
#include "SkeletonizeFile.h"
#include "TempFiles.h"
#include "TiffBuilder.h"
#include "WholePicture.h"
#include "core/Exception.h"
#include "graphics/PictureRows.h"

#include <QBuffer>
#include <QColorSpace>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <tiffio.h>
#include <unistd.h>

namespace {

using Samples = std::array<int, 4>;
using SampleFunction = std::function<Samples(QRgb pixel, int x, int y)>;

// Greys() as samples of `bits` each, packed as TIFF rows are.
QByteArray Pack(int samplesPerPixel, int bits, const SampleFunction& samples) {
    const QImage image = Greys(QImage::Format_ARGB32);
    // Rows start on a byte boundary, so the bit count is rounded up: 150 one-bit samples take (150
    // + 7) / 8 = 19 bytes.
    const qsizetype rowBytes = (qsizetype(image.width()) * samplesPerPixel * bits + 7) / 8;
    // The zero fill matters, because samples of 8 bits or fewer are ORed into place.
    QByteArray packed(rowBytes * image.height(), '\0');
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const Samples values = samples(image.pixel(x, y), x, y);
            for (int s = 0; s < samplesPerPixel; ++s) {
                const qsizetype index = qsizetype(x) * samplesPerPixel + s;
                char* row = packed.data() + y * rowBytes;
                if (bits == 16) {
                    // Stored in the host's byte order; memcpy puts no alignment demand on the row.
                    const auto value = static_cast<quint16>(values[s]);
                    std::memcpy(row + index * 2, &value, 2);
                } else {
                    // The first sample takes the highest bits of a byte. With 4 bits, index 3
                    // starts at bit 12, so it goes into byte 1 shifted by 8 - 4 - 4 = 0, the low
                    // half. A value too large for `bits` would spill into its neighbour, so the
                    // sample functions must stay in range.
                    const qsizetype bit = index * bits;
                    row[bit / 8] =
                        static_cast<char>(row[bit / 8] | (values[s] << (8 - bits - bit % 8)));
                }
            }
        }
    return packed;
}

// Spreads an 8-bit value over 16 bits with low bits that differ from pixel
// to pixel, so that rounding to 8 bits is put to the test.
int Wide(int value, int x, int y) {
    // The offset runs from -127 to 127, less than half of 257, so rounding to the nearest step
    // gives `value` back while cutting off the low byte may not: 100 at (0, 0) becomes 25700 - 127
    // = 25573, which is 99.5 steps and rounds to 100, but has a high byte of 99. The clamp keeps
    // black and white inside 16 bits.
    return std::clamp(value * 257 + (x * 7 + y * 3) % 255 - 127, 0, 65535);
}

// Alpha that is 0 where Greys() is transparent and varies elsewhere, so that
// premultiplying and back is put to the test.
int Alpha(QRgb pixel, int x, int y) {
    // Outside the transparent pixels this cycles through 255, 195 and 135 along a row and down a
    // column.
    return qAlpha(pixel) == 0 ? 0 : 255 - (x + y) % 3 * 60;
}

// Elements of Samples left out here are zero, and Pack() reads just the first samplesPerPixel of
// them.
Samples Grey(QRgb p, int, int) {
    return {qGray(p)};
}

Samples Rgb(QRgb p, int, int) {
    return {qRed(p), qGreen(p), qBlue(p)};
}

Samples Rgb16(QRgb p, int x, int y) {
    return {Wide(qRed(p), x, y), Wide(qGreen(p), x, y), Wide(qBlue(p), x, y)};
}

Samples Rgba(QRgb p, int x, int y) {
    return {qRed(p), qGreen(p), qBlue(p), Alpha(p, x, y)};
}

Samples Premultiplied(QRgb p, int x, int y) {
    const int a = Alpha(p, x, y);
    // Dividing last keeps each colour at or below its alpha, as premultiplied data requires: 200
    // with alpha 135 gives 27000 / 255 = 105, rounded down.
    return {qRed(p) * a / 255, qGreen(p) * a / 255, qBlue(p) * a / 255, a};
}

Samples Rgba16(QRgb p, int x, int y) {
    // Zero alpha bypasses Wide(), whose offset could lift it to as much as 127 and make a
    // transparent pixel faintly visible.
    return {Wide(qRed(p), x, y), Wide(qGreen(p), x, y), Wide(qBlue(p), x, y),
            Alpha(p, x, y) == 0 ? 0 : Wide(Alpha(p, x, y), x, y)};
}

Samples Premultiplied16(QRgb p, int x, int y) {
    const Samples s = Rgba16(p, x, y);
    // The product needs 64 bits: 65535 * 65535 is about twice what an int holds.
    return {int(qint64(s[0]) * s[3] / 65535), int(qint64(s[1]) * s[3] / 65535),
            int(qint64(s[2]) * s[3] / 65535), s[3]};
}

// 1 << bits entries from black to white, tinted, with low bytes that differ.
std::vector<std::uint16_t> Colormap(int bits) {
    const int entries = 1 << bits;
    // TIFF stores a colour map as all reds, then all greens, then all blues, hence the offsets of
    // `entries` and 2 * `entries` below.
    std::vector<std::uint16_t> map(3 * std::size_t(entries));
    for (int i = 0; i < entries; ++i) {
        // With 4 bits the step is 65535 / 15 = 4369, so entry 1 is red 4369, green 4669 and blue
        // 3469.
        const int level = i * 65535 / (entries - 1);
        // The first and last entries stay untinted, so black and white remain exact; with 1 bit
        // there are no others.
        const bool ends = i == 0 || i == entries - 1;
        map[std::size_t(i)] = static_cast<std::uint16_t>(level);
        map[std::size_t(entries + i)] =
            static_cast<std::uint16_t>(ends ? level : std::min(65535, level + 300));
        map[std::size_t(2 * entries + i)] =
            static_cast<std::uint16_t>(ends ? level : std::max(0, level - 900));
    }
    return map;
}

// What a page's samples mean and how to make them. `fill` has to suit the other fields: it gives
// `samples` values, at most four, each within `bits`, with the polarity that `photometric` states.
struct PageShape {
    int photometric;
    int bits;
    int samples;
    SampleFunction fill;
};

TiffPage Page(const PageShape& shape, int compression, int rowsPerStrip, int tileSide = 0) {
    TiffPage page;
    // Pack() takes its dimensions from Greys(), so these two must equal that picture's size or the
    // tags would not describe the packed bytes.
    page.width = 150;
    page.height = 70;
    page.photometric = shape.photometric;
    page.bitsPerSample = shape.bits;
    page.samplesPerPixel = shape.samples;
    page.compression = compression;
    page.rowsPerStrip = rowsPerStrip;
    page.tileSide = tileSide;
    page.samples = Pack(shape.samples, shape.bits, shape.fill);
    if (shape.photometric == PHOTOMETRIC_PALETTE)
        page.colormap = Colormap(shape.bits);
    return page;
}

// Works on its own copy, so a page passed by name keeps its settings. The horizontal predictor
// stores differences between neighbouring pixels, and is used here with LZW and deflate.
TiffPage WithPredictor(TiffPage page) {
    page.predictor = PREDICTOR_HORIZONTAL;
    return page;
}

// Tells how the sample after the grey or colour ones is to be read. It does not alter the samples,
// so EXTRASAMPLE_ASSOCALPHA must go with a fill that has already premultiplied them.
TiffPage WithExtra(TiffPage page, int extraSample) {
    page.extraSample = extraSample;
    return page;
}

const PageShape Grey8{PHOTOMETRIC_MINISBLACK, 8, 1, Grey};
const PageShape Rgb8{PHOTOMETRIC_RGB, 8, 3, Rgb};
// Only pure white gives 1; any darker grey becomes black. BilevelWhiteIsZero swaps both the bits
// and the photometric tag, and so describes the same picture.
const PageShape Bilevel{PHOTOMETRIC_MINISBLACK, 1, 1,
                        [](QRgb p, int, int) { return Samples{qGray(p) == 255}; }};
const PageShape BilevelWhiteIsZero{PHOTOMETRIC_MINISWHITE, 1, 1,
                                   [](QRgb p, int, int) { return Samples{qGray(p) != 255}; }};

// One file to build and how it is expected to be read. `streams` holds for the file as a whole: a
// single page that must be read whole makes it false, as in the last variant.
struct Variant {
    const char* name;
    std::vector<TiffPage> pages;
    // Read a row at a time; the others are read whole.
    bool streams;
};

std::vector<Variant> Variants() {
    TiffPage icc = Page(Grey8, COMPRESSION_NONE, 16);
    icc.iccProfile = QColorSpace(QColorSpace::SRgb).iccProfile();
    TiffPage upsideDown = Page(Grey8, COMPRESSION_LZW, 16);
    upsideDown.orientation = ORIENTATION_BOTRIGHT;
    TiffPage turned = Page(Rgb8, COMPRESSION_LZW, 0, 32);
    // Stored rows run down the picture from its right edge, so the 150 by 70 page is displayed as
    // 70 by 150 and one displayed row draws on many stored ones.
    turned.orientation = ORIENTATION_RIGHTTOP;
    return {
        {"grey8 in strips of 16 rows, LZW", {Page(Grey8, COMPRESSION_LZW, 16)}, true},
        {"grey8 min-is-white in one strip, deflate",
         {Page({PHOTOMETRIC_MINISWHITE, 8, 1,
                [](QRgb p, int, int) { return Samples{255 - qGray(p)}; }},
               COMPRESSION_ADOBE_DEFLATE, 70)},
         true},
        {"grey16 in tiles",
         {Page({PHOTOMETRIC_MINISBLACK, 16, 1,
                [](QRgb p, int x, int y) { return Samples{Wide(qGray(p), x, y)}; }},
               COMPRESSION_NONE, 0, 32)},
         true},
        {"grey16 min-is-white, deflate with a predictor",
         {WithPredictor(
             Page({PHOTOMETRIC_MINISWHITE, 16, 1,
                   [](QRgb p, int x, int y) { return Samples{65535 - Wide(qGray(p), x, y)}; }},
                  COMPRESSION_ADOBE_DEFLATE, 8))},
         true},
        {"grey4, LZW",
         {Page({PHOTOMETRIC_MINISBLACK, 4, 1,
                [](QRgb p, int, int) { return Samples{qGray(p) >> 4}; }},
               COMPRESSION_LZW, 16)},
         true},
        {"grey and alpha",
         {WithExtra(Page({PHOTOMETRIC_MINISBLACK, 8, 2,
                          [](QRgb p, int x, int y) {
                              return Samples{qGray(p), Alpha(p, x, y)};
                          }},
                         COMPRESSION_NONE, 16),
                    EXTRASAMPLE_UNASSALPHA)},
         true},
        {"bilevel", {Page(Bilevel, COMPRESSION_NONE, 16)}, true},
        {"bilevel min-is-white in tiles, LZW",
         {Page(BilevelWhiteIsZero, COMPRESSION_LZW, 0, 32)},
         true},
        {"bilevel, PackBits", {Page(Bilevel, COMPRESSION_PACKBITS, 5)}, true},
        {"bilevel, CCITT group 4", {Page(BilevelWhiteIsZero, COMPRESSION_CCITTFAX4, 16)}, true},
        {"bilevel, CCITT group 3", {Page(BilevelWhiteIsZero, COMPRESSION_CCITTFAX3, 0)}, true},
        {"RGB8, LZW with a predictor", {WithPredictor(Page(Rgb8, COMPRESSION_LZW, 16))}, true},
        {"RGB8, JPEG", {Page(Rgb8, COMPRESSION_JPEG, 16)}, false},
        {"RGB8, LZW", {Page(Rgb8, COMPRESSION_LZW, 16)}, true},
        {"RGB8 in tiles of 16, deflate", {Page(Rgb8, COMPRESSION_ADOBE_DEFLATE, 0, 16)}, true},
        {"RGB16, LZW", {Page({PHOTOMETRIC_RGB, 16, 3, Rgb16}, COMPRESSION_LZW, 5)}, true},
        {"RGBA8 with alpha, deflate",
         {WithExtra(Page({PHOTOMETRIC_RGB, 8, 4, Rgba}, COMPRESSION_ADOBE_DEFLATE, 16),
                    EXTRASAMPLE_UNASSALPHA)},
         true},
        {"RGBA8 premultiplied in tiles",
         {WithExtra(Page({PHOTOMETRIC_RGB, 8, 4, Premultiplied}, COMPRESSION_ADOBE_DEFLATE, 0, 32),
                    EXTRASAMPLE_ASSOCALPHA)},
         true},
        {"RGB8 and a fourth sample of no stated meaning",
         {WithExtra(Page({PHOTOMETRIC_RGB, 8, 4, Rgba}, COMPRESSION_LZW, 16),
                    EXTRASAMPLE_UNSPECIFIED)},
         true},
        {"RGBA16 with alpha",
         {WithExtra(Page({PHOTOMETRIC_RGB, 16, 4, Rgba16}, COMPRESSION_LZW, 16),
                    EXTRASAMPLE_UNASSALPHA)},
         true},
        {"RGBA16 premultiplied in tiles",
         {WithExtra(Page({PHOTOMETRIC_RGB, 16, 4, Premultiplied16}, COMPRESSION_NONE, 0, 32),
                    EXTRASAMPLE_ASSOCALPHA)},
         true},
        {"palette8", {Page({PHOTOMETRIC_PALETTE, 8, 1, Grey}, COMPRESSION_LZW, 16)}, true},
        {"palette4 in tiles",
         {Page({PHOTOMETRIC_PALETTE, 4, 1, [](QRgb p, int, int) { return Samples{qGray(p) >> 4}; }},
               COMPRESSION_LZW, 0, 32)},
         true},
        {"palette1", {Page({PHOTOMETRIC_PALETTE, 1, 1, Bilevel.fill}, COMPRESSION_NONE, 16)}, true},
        {"grey8 with a colour profile", {icc}, true},
        {"grey8 stored upside down", {upsideDown}, true},
        {"RGB8 stored turned", {turned}, true},
        {"three pages",
         {Page(Grey8, COMPRESSION_LZW, 16), Page(Rgb8, COMPRESSION_LZW, 0, 32),
          Page(BilevelWhiteIsZero, COMPRESSION_ADOBE_DEFLATE, 7)},
         true},
        // Signed and floating-point samples are scaled where Qt's reader
        // would take them for unsigned ones: TiffSampleRowsTest.
        {"RGB8 in uncompressed tiles", {Page(Rgb8, COMPRESSION_NONE, 0, 32)}, false},
        {"a page read whole after one streamed",
         {Page(Grey8, COMPRESSION_NONE, 16), Page(Rgb8, COMPRESSION_NONE, 0, 32)},
         false},
    };
}

// The test framework makes a new fixture for each test, so tests do not share a TempFiles. Within
// a test, names such as in.tif are reused from one variant to the next.
class TiffRowsTest : public testing::Test {
protected:
    QString Path(const QString& name) const { return files_.Path(name); }
    QString Write(const QString& name, const QByteArray& bytes) const {
        return files_.Write(name, bytes);
    }

private:
    TempFiles files_;
};

// Tells whether the row-by-row reader accepts the file. A file that cannot be opened also counts
// as false. The pages are dropped before `file` goes away.
bool Streams(const QString& input) {
    QFile file(input);
    return file.open(QIODevice::ReadOnly) && OpenPicturePages(file) != nullptr;
}

TEST_F(TiffRowsTest, StreamedPagesGiveTheWholePicturesBytes) {
    for (const Variant& variant : Variants()) {
        SCOPED_TRACE(variant.name);
        const QByteArray tiff = BuildTiff(variant.pages);
        ASSERT_FALSE(tiff.isEmpty()) << variant.name;
        const QString input = Write(QStringLiteral("in.tif"), tiff);
        // Checked before the comparison, because a file that quietly fell back to whole reading
        // would be compared with its own method and pass.
        ASSERT_EQ(Streams(input), variant.streams) << variant.name;
        ExpectStreamedAsWhole(input, static_cast<int>(variant.pages.size()), Path("."),
                              {"bmp", "png", "tif"});
    }
}

// Damages bytes from `from` up to but not including `to`, the same way on each run. Byte 300 is
// XORed with the low byte of 300 * 37 + 11 = 11111, which is 103. As 37 is odd, just one position
// in 256 gets a zero mask and stays as it was. `to` must not pass the end of the file.
QByteArray Garbled(QByteArray file, qsizetype from, qsizetype to) {
    for (qsizetype i = from; i < to; ++i)
        file[i] = static_cast<char>(file[i] ^ (i * 37 + 11));
    return file;
}

// What `call` printed on file descriptor 2, where libtiff's own handlers print.
std::string StandardError(const std::function<void()>& call) {
    // If this file cannot be opened, `call` is not run, and the text returned makes the caller's
    // comparison fail.
    QTemporaryFile captured;
    if (!captured.open())
        return "(cannot capture)";
    // Text buffered earlier has to leave before the switch, or it would be taken for output of
    // `call`.
    std::fflush(stderr);
    const int saved = dup(STDERR_FILENO);
    dup2(captured.handle(), STDERR_FILENO);
    // `call` must not throw, since descriptor 2 is put back by the plain statements after it. The
    // caller here therefore wraps its work in Message().
    call();
    // Flushed while descriptor 2 still leads to the capture file, so that nothing `call` printed
    // ends up on the real standard error.
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
    return TempFiles::Read(captured.fileName()).toStdString();
}

// Turns an Exception into its text so that it can be compared. The fallback text matches no
// expected message, so a call that wrongly succeeds fails the test; other exception types pass
// through.
std::string Message(const std::function<void()>& call) {
    try {
        call();
    } catch (const Exception& e) {
        return e.Message().toStdString();
    }
    return "(no exception)";
}

TEST_F(TiffRowsTest, BrokenPagesSayWhatTheWholePictureReaderSays) {
    const TiffPage strips = Page(Grey8, COMPRESSION_LZW, 16);
    const TiffPage tiles = Page(Rgb8, COMPRESSION_ADOBE_DEFLATE, 0, 32);
    // The size of a file holding the first page alone serves as the offset where the second page's
    // bytes begin, so this page must be built with the same settings as the one in the two-page
    // row.
    const qsizetype firstPageEnds = BuildTiff({Page(Grey8, COMPRESSION_NONE, 16)}).size();
    const struct {
        const char* name;
        QByteArray content;
        // Counted from 1; a value above 1 means that earlier pages are good and should be written.
        int brokenPage;
        // Found broken while read a row at a time, not by Qt's reader.
        bool streams;
        // Where the file says more than the reader: where it was cut.
        const char* truncation = nullptr;
    } rows[] = {
        {"garbled strips", Garbled(BuildTiff({strips}), 300, 900), 1, true},
        {"garbled tiles", Garbled(BuildTiff({tiles}), 2000, 2600), 1, true},
        {"garbled second page",
         Garbled(BuildTiff({Page(Grey8, COMPRESSION_NONE, 16), tiles}), firstPageEnds,
                 firstPageEnds + 600),
         2, true},
        {"header only", BuildTiff({strips}).left(8), 1, false,
         "TIFF image is truncated: page 1 needs 3932 bytes, but the file ends at byte 8; "
         "--allow-truncated keeps what can be read"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const QString input = Write(QStringLiteral("broken.tif"), row.content);
        const std::string expected =
            WholePicturePath(input, {}, Path(QStringLiteral("whole.bmp")), row.brokenPage);
        // Pins the reference text as well, so that two readers agreeing on some other message
        // would not pass.
        EXPECT_EQ(expected, "TIFF image is not valid");
        std::string message;
        // The message leaves through a captured variable, because StandardError() returns only
        // what was printed.
        const std::string printed = StandardError([&] {
            message = Message([&] { SkeletonizeFile(input, Path(QStringLiteral("result.bmp"))); });
        });
        // Silence is required only where the row-by-row reader finds the damage; the header-only
        // file is left to Qt's reader.
        if (row.streams) {
            EXPECT_EQ(printed, "") << "libtiff's own words";
        }
        EXPECT_EQ(message, row.truncation ? row.truncation : expected);
        EXPECT_EQ(QFileInfo::exists(Path(QStringLiteral("result.bmp"))), row.brokenPage > 1)
            << "the pages before stay written";
        // A leftover would mislead the next row: the garbled second page leaves page 1 behind, and
        // the header-only row after it expects no file.
        QFile::remove(Path(QStringLiteral("result.bmp")));
    }
}

// One row of values of a sample type Qt's reader cannot hold, and the greys
// they scale to: floats from 0.0 to 1.0, clipped; signed integers from
// their type's range.
template <typename T> TiffPage ScaledRow(const std::vector<T>& values, int sampleFormat) {
    TiffPage page;
    page.width = static_cast<int>(values.size());
    page.height = 1;
    page.bitsPerSample = static_cast<int>(sizeof(T) * 8);
    page.sampleFormat = sampleFormat;
    page.samples = QByteArray(reinterpret_cast<const char*>(values.data()),
                              static_cast<qsizetype>(values.size() * sizeof(T)));
    return page;
}

TEST(TiffSampleRowsTest, FloatAndSignedSamplesAreScaledToGrey) {
    const float nan = std::nanf("");
    // Expected greys are the scaled value times 255: 0.5 gives 127.5 and becomes 128, 0.25 gives
    // 63.75 and becomes 64, and NaN becomes 0. The half-float patterns 0x3800, 0x3C00 and 0x7E00
    // are 0.5, 1.0 and NaN. Signed zero lies mid-range, expected as 128 for 8 bits and 127 for the
    // wider types.
    const struct {
        const char* name;
        TiffPage page;
        std::vector<int> greys;
    } rows[] = {
        {"32-bit float",
         ScaledRow<float>({0.0f, 0.5f, 1.0f, 2.0f, -1.0f, nan}, SAMPLEFORMAT_IEEEFP),
         {0, 128, 255, 255, 0, 0}},
        {"64-bit float", ScaledRow<double>({0.0, 0.25, 1.0}, SAMPLEFORMAT_IEEEFP), {0, 64, 255}},
        {"16-bit float",
         ScaledRow<quint16>({0x0000, 0x3800, 0x3C00, 0x7E00}, SAMPLEFORMAT_IEEEFP),
         {0, 128, 255, 0}},
        {"8-bit signed", ScaledRow<qint8>({-128, 0, 127}, SAMPLEFORMAT_INT), {0, 128, 255}},
        {"16-bit signed", ScaledRow<qint16>({-32768, 0, 32767}, SAMPLEFORMAT_INT), {0, 127, 255}},
        {"32-bit signed",
         ScaledRow<qint32>({INT32_MIN, 0, INT32_MAX}, SAMPLEFORMAT_INT),
         {0, 127, 255}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        QByteArray file = BuildTiff({row.page});
        ASSERT_FALSE(file.isEmpty());
        // The buffer reads from `file` without copying it, and the pages read from the buffer, so
        // the three are declared in this order and destroyed in reverse.
        QBuffer buffer(&file);
        buffer.open(QIODevice::ReadOnly);
        const std::unique_ptr<PicturePages> pages = OpenTiffPages(buffer);
        ASSERT_NE(pages, nullptr) << "read a row at a time";
        // ReadRow() gets a bare pointer, so `greys` must list as many entries as the page is wide.
        std::vector<QRgb> pixels(row.greys.size());
        // Pages count from 0 here, and one call is enough because ScaledRow() makes pages one row
        // high.
        pages->Rows(0)->ReadRow(pixels.data());
        for (std::size_t x = 0; x < pixels.size(); ++x)
            EXPECT_EQ(pixels[x], qRgb(row.greys[x], row.greys[x], row.greys[x])) << "at " << x;
    }
}

TEST(TiffSampleRowsTest, WhatStaysUnsupportedIsNamed) {
    TiffPage tiled = ScaledRow<float>(std::vector<float>(16 * 16, 0.5f), SAMPLEFORMAT_IEEEFP);
    // Reshapes the single row of 256 values into a 16 by 16 page that is exactly one tile, so the
    // sample bytes need no rearranging.
    tiled.width = tiled.height = tiled.tileSide = 16;
    QByteArray file = BuildTiff({tiled});
    QBuffer buffer(&file);
    buffer.open(QIODevice::ReadOnly);
    try {
        // The refusal has to come on opening, before any row is asked for; returning normally
        // reaches FAIL().
        OpenTiffPages(buffer);
        FAIL() << "a tiled page of floats was read";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "TIFF pages of 32-bit floating-point samples in tiles are not "
                               "supported");
    }
}

} // namespace
