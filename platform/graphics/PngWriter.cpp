#include "graphics/PngWriter.h"

#include "graphics/BandDeflater.h"

#include <QString>
#include <algorithm>
#include <csetjmp>
#include <png.h>
#include <vector>
#include <zlib.h>

namespace {

// Measured on large overlays (see the README): one row above taken from each row ("up") and
// deflated fast make files about half as large again as libpng's adaptive filters at zlib's
// level 6, many times as fast. Masks, an eighth of the bytes, keep libpng's way: unfiltered, as
// PNG advises for one bit a pixel, at level 6.
constexpr uchar kNone = 0;
constexpr uchar kUp = 2;
// Bands of rows deflated apart: large enough that a band's priming and flush cost nothing.
constexpr std::size_t kBandBytes = std::size_t(2) << 20;

[[noreturn]] void Fail(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}
void Ignore(png_structp, png_const_charp) {}

void WriteToDevice(png_structp png, png_bytep data, png_size_t length) {
    auto* device = static_cast<QIODevice*>(png_get_io_ptr(png));
    if (device->write(reinterpret_cast<const char*>(data), static_cast<qint64>(length)) !=
        static_cast<qint64>(length))
        png_error(png, "Write Error");
}
void Flush(png_structp) {}

// An ICC profile says all; without one, PNG's own chunks say what they can.
void SetColours(png_structp png, png_infop info, const PictureMetadata& metadata) {
    if (!metadata.icc.isEmpty()) {
        png_set_iCCP(png, info, metadata.iccName.isEmpty() ? "ICC profile" : metadata.iccName,
                     PNG_COMPRESSION_TYPE_BASE,
                     reinterpret_cast<png_const_bytep>(metadata.icc.constData()),
                     static_cast<png_uint_32>(metadata.icc.size()));
        return;
    }
    if (metadata.srgbIntent >= 0)
        png_set_sRGB(png, info, metadata.srgbIntent);
    if (metadata.gamma > 0)
        png_set_gAMA(png, info, metadata.gamma);
    if (const auto& c = metadata.chromaticities)
        png_set_cHRM(png, info, (*c)[0], (*c)[1], (*c)[2], (*c)[3], (*c)[4], (*c)[5], (*c)[6],
                     (*c)[7]);
}

// The texts from `first` on, as libpng takes them and as our own chunks after the pixels say
// them: Latin-1 tEXt where they can be, else UTF-8 iTXt; keys are Latin-1, 1 to 79 bytes.
// `chunks` point into the texts kept here.
class PngTexts {
public:
    PngTexts(const PictureMetadata* metadata, std::size_t first) {
        if (!metadata)
            return;
        for (std::size_t i = first; i < metadata->texts.size(); ++i) {
            const auto& [key, value] = metadata->texts[i];
            const QString text = QString::fromUtf8(value);
            const bool latin1 =
                std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 256; });
            if (key.isEmpty() || key.size() > 79)
                continue;
            kept_.push_back({key, latin1 ? text.toLatin1() : value});
            png_text chunk{};
            chunk.compression = latin1 ? PNG_TEXT_COMPRESSION_NONE : PNG_ITXT_COMPRESSION_NONE;
            chunks_.push_back(chunk);
        }
        for (std::size_t i = 0; i < kept_.size(); ++i) {
            chunks_[i].key = kept_[i].first.data();
            chunks_[i].text = kept_[i].second.data();
        }
    }
    png_textp Chunks() { return chunks_.data(); }
    int Count() const { return static_cast<int>(chunks_.size()); }

    // Text `i` as a chunk: its type and its data (no compression, language or translated key).
    std::pair<const char*, QByteArray> Chunk(int i) const {
        const auto& [key, text] = kept_[static_cast<std::size_t>(i)];
        if (chunks_[static_cast<std::size_t>(i)].compression == PNG_TEXT_COMPRESSION_NONE)
            return {"tEXt", key + '\0' + text};
        return {"iTXt", key + QByteArray("\0\0\0\0\0", 5) + text};
    }

private:
    std::vector<std::pair<QByteArray, QByteArray>> kept_;
    std::vector<png_text> chunks_;
};

// Kept free of objects with destructors: libpng's errors jump out of it.
bool WriteHead(png_structp png, png_infop info, int width, int height, RowPixels pixels,
               int dotsPerMetre, QIODevice& device, const PictureMetadata* metadata,
               PngTexts& texts) {
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_write_fn(png, &device, WriteToDevice, Flush);
    const bool mono = pixels == RowPixels::Mono;
    // Qt writes a two-colour table for masks, not grey.
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height),
                 mono ? 1 : 8, mono ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color palette[2] = {{0, 0, 0}, {255, 255, 255}};
    if (mono)
        png_set_PLTE(png, info, palette, 2);
    png_set_pHYs(png, info, static_cast<png_uint_32>(dotsPerMetre),
                 static_cast<png_uint_32>(dotsPerMetre), PNG_RESOLUTION_METER);
    if (metadata)
        SetColours(png, info, *metadata);
    if (texts.Count() > 0)
        png_set_text(png, info, texts.Chunks(), texts.Count());
    png_write_info(png, info);
    return true;
}

// The chunks before the pixels, as libpng writes them.
bool WriteChunksBefore(int width, int height, RowPixels pixels, int dotsPerMetre, QIODevice& device,
                       const PictureMetadata* metadata) {
    PngTexts texts(metadata, 0);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, Fail, Ignore);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    const bool written =
        info && WriteHead(png, info, width, height, pixels, dotsPerMetre, device, metadata, texts);
    png_destroy_write_struct(&png, &info);
    return written;
}

bool WriteChunk(QIODevice& device, const char* type, const unsigned char* data, std::size_t size) {
    unsigned char head[8];
    for (int i = 0; i < 4; ++i) {
        head[i] = static_cast<unsigned char>(size >> (24 - 8 * i));
        head[4 + i] = static_cast<unsigned char>(type[i]);
    }
    uLong crc = crc32(crc32(0, nullptr, 0), head + 4, 4);
    // No data would start the sum again.
    if (size > 0)
        crc = crc32(crc, data, static_cast<uInt>(size));
    unsigned char tail[4];
    for (int i = 0; i < 4; ++i)
        tail[i] = static_cast<unsigned char>(crc >> (24 - 8 * i));
    return device.write(reinterpret_cast<const char*>(head), 8) == 8 &&
           device.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size)) ==
               static_cast<qint64>(size) &&
           device.write(reinterpret_cast<const char*>(tail), 4) == 4;
}

// Texts the picture kept after its pixels go after the overlay's, as they were.
bool WriteChunksAfter(QIODevice& device, const PictureMetadata* metadata, std::size_t textsBefore) {
    const PngTexts texts(metadata, textsBefore);
    for (int i = 0; i < texts.Count(); ++i) {
        const auto [type, data] = texts.Chunk(i);
        if (!WriteChunk(device, type, reinterpret_cast<const unsigned char*>(data.constData()),
                        static_cast<std::size_t>(data.size())))
            return false;
    }
    return WriteChunk(device, "IEND", nullptr, 0);
}

// Rows as they are filled and as they are deflated, each after its filter's byte: RGB from
// 0xAARRGGBB less the row above ("up"), or the mask's bytes as they are.
class RowFilter {
public:
    RowFilter(int width, RowPixels pixels)
        : rgb_(pixels == RowPixels::Rgb32), width_(static_cast<std::size_t>(width)),
          zeros_(rgb_ ? GivenBytes() : 0) {}

    std::size_t GivenBytes() const { return rgb_ ? width_ * 4 : (width_ + 7) / 8; }
    std::size_t FilteredBytes() const { return 1 + (rgb_ ? width_ * 3 : GivenBytes()); }

    // Writes `row`, which lies below `above` (nullptr for the picture's first), filtered to `out`.
    void Filter(const uchar* row, const uchar* above, uchar* out) const {
        if (!rgb_) {
            out[0] = kNone;
            std::copy_n(row, GivenBytes(), out + 1);
            return;
        }
        out[0] = kUp;
        TakeAbove(row, above ? above : zeros_.data(), out + 1, width_);
    }

private:
    // Packing three bytes of four is a byte shuffle for AVX2, a byte at a time without: a third
    // of the overlay's time on the threads that deflate it.
    __attribute__((target_clones("avx2", "default"))) static void
    TakeAbove(const uchar* bgra, const uchar* above, uchar* rgb, std::size_t width) {
        for (std::size_t x = 0; x < width; ++x) {
            rgb[3 * x] = static_cast<uchar>(bgra[4 * x + 2] - above[4 * x + 2]);
            rgb[3 * x + 1] = static_cast<uchar>(bgra[4 * x + 1] - above[4 * x + 1]);
            rgb[3 * x + 2] = static_cast<uchar>(bgra[4 * x] - above[4 * x]);
        }
    }

    bool rgb_;
    std::size_t width_;
    std::vector<uchar> zeros_;
};

// A band is given its rows as filled after the last rows of the band before it: enough rows to
// make the 32 KB of filtered bytes its deflate starts from, and the row above those.
class Bands {
public:
    explicit Bands(const RowFilter& filter)
        : filter_(filter), rows_(std::max<std::size_t>(1, kBandBytes / filter.FilteredBytes())),
          before_(1 + std::min(rows_,
                               (kWindow + filter.FilteredBytes() - 1) / filter.FilteredBytes())) {}

    // The picture's rows in a band, the last band's aside.
    std::size_t Rows() const { return rows_; }
    // The rows band `band` is given before its own.
    std::size_t Before(std::size_t band) const { return std::min(before_, band * rows_); }

    void Prepare(std::size_t band, const BandDeflater::Bytes& given,
                 BandDeflater::Bytes& dictionary, BandDeflater::Bytes& input) const {
        const std::size_t rowBytes = filter_.GivenBytes();
        const std::size_t before = Before(band);
        // The picture's first row has none above it; any other first row given is only above.
        const bool top = band * rows_ == before;
        const auto filter = [&](std::size_t from, std::size_t to, BandDeflater::Bytes& out) {
            out.resize((to - from) * filter_.FilteredBytes());
            for (std::size_t row = from; row < to; ++row)
                filter_.Filter(given.data() + row * rowBytes,
                               row == 0 ? nullptr : given.data() + (row - 1) * rowBytes,
                               out.data() + (row - from) * filter_.FilteredBytes());
        };
        filter(top ? 0 : 1, before, dictionary);
        if (dictionary.size() > kWindow)
            dictionary.erase(dictionary.begin(),
                             dictionary.end() - static_cast<std::ptrdiff_t>(kWindow));
        filter(before, given.size() / rowBytes, input);
    }

private:
    static constexpr std::size_t kWindow = 32768;

    const RowFilter& filter_;
    std::size_t rows_;
    std::size_t before_;
};

} // namespace

bool WritePngRows(int width, int height, RowPixels pixels, int dotsPerMetre, int threads,
                  QIODevice& device, const std::function<void(int, uchar*)>& fillRow,
                  const PictureMetadata* metadata) {
    const std::size_t textsBefore = metadata ? metadata->texts.size() : 0;
    if (!WriteChunksBefore(width, height, pixels, dotsPerMetre, device, metadata))
        return false;
    const RowFilter filter(width, pixels);
    const Bands bands(filter);
    // The pixels are ours to filter and deflate, on several threads at once, which libpng
    // cannot.
    const bool mono = pixels == RowPixels::Mono;
    BandDeflater deflater(
        threads, mono ? BandDeflater::Effort::Compact : BandDeflater::Effort::Fast,
        [&bands](std::size_t band, const BandDeflater::Bytes& given,
                 BandDeflater::Bytes& dictionary,
                 BandDeflater::Bytes& input) { bands.Prepare(band, given, dictionary, input); },
        [&](const BandDeflater::Bytes& piece) {
            return WriteChunk(device, "IDAT", piece.data(), piece.size());
        });
    const std::size_t rowBytes = filter.GivenBytes();
    const auto bandBytes = [&](std::size_t band, int y) {
        return (bands.Before(band) + std::min<std::size_t>(bands.Rows(), height - y)) * rowBytes;
    };
    BandDeflater::Bytes given(bandBytes(0, 0));
    for (std::size_t band = 0, y = 0; y < std::size_t(height); ++band) {
        for (uchar* row = given.data() + bands.Before(band) * rowBytes;
             row != given.data() + given.size(); row += rowBytes)
            fillRow(int(y++), row);
        const bool last = y == std::size_t(height);
        BandDeflater::Bytes next = deflater.Spare();
        if (!last) {
            next.resize(bandBytes(band + 1, int(y)));
            const std::size_t kept = bands.Before(band + 1) * rowBytes;
            std::copy(given.end() - std::ptrdiff_t(kept), given.end(), next.begin());
        }
        if (!deflater.Add(std::move(given), last))
            return false;
        given = std::move(next);
    }
    // Reading the last row may have found more texts.
    return WriteChunksAfter(device, metadata, textsBefore);
}
