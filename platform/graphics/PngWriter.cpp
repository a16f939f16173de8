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

// One filtered row: the filter's byte, then RGB from 0xAARRGGBB (or the mask's bytes as they
// are) less the row above for "up". Packing and taking away are loops of their own, the second
// vector-wide.
class RowFilter {
public:
    RowFilter(int width, RowPixels pixels)
        : rgb_(pixels == RowPixels::Rgb32), width_(static_cast<std::size_t>(width)),
          row_(rgb_ ? width_ * 4 : (width_ + 7) / 8), current_(rgb_ ? width_ * 3 : 0),
          above_(current_.size()) {}

    std::size_t Bytes() const { return 1 + (rgb_ ? width_ * 3 : row_.size()); }
    uchar* Row() { return row_.data(); }

    // Appends the row filled in Row() to `out`.
    void AppendTo(std::vector<uchar>& out) {
        if (!rgb_) {
            out.push_back(kNone);
            out.insert(out.end(), row_.begin(), row_.end());
            return;
        }
        const uchar* bgra = row_.data();
        uchar* rgb = current_.data();
        for (std::size_t x = 0; x < width_; ++x, bgra += 4, rgb += 3) {
            rgb[0] = bgra[2];
            rgb[1] = bgra[1];
            rgb[2] = bgra[0];
        }
        out.push_back(kUp);
        const std::size_t at = out.size();
        out.resize(at + current_.size());
        uchar* filtered = out.data() + at;
        for (std::size_t i = 0; i < current_.size(); ++i)
            filtered[i] = static_cast<uchar>(current_[i] - above_[i]);
        current_.swap(above_);
    }

private:
    bool rgb_;
    std::size_t width_;
    std::vector<uchar> row_;
    std::vector<uchar> current_;
    std::vector<uchar> above_;
};

} // namespace

bool WritePngRows(int width, int height, RowPixels pixels, int dotsPerMetre, int threads,
                  QIODevice& device, const std::function<void(int, uchar*)>& fillRow,
                  const PictureMetadata* metadata) {
    const std::size_t textsBefore = metadata ? metadata->texts.size() : 0;
    if (!WriteChunksBefore(width, height, pixels, dotsPerMetre, device, metadata))
        return false;
    // The pixels are ours to deflate, on several threads at once, which libpng cannot.
    const bool mono = pixels == RowPixels::Mono;
    BandDeflater deflater(threads,
                          mono ? BandDeflater::Effort::Compact : BandDeflater::Effort::Fast,
                          [&](const BandDeflater::Bytes& piece) {
                              return WriteChunk(device, "IDAT", piece.data(), piece.size());
                          });
    RowFilter filter(width, pixels);
    const std::size_t bandRows = std::max<std::size_t>(1, kBandBytes / filter.Bytes());
    std::vector<uchar> band;
    band.reserve(bandRows * filter.Bytes());
    for (int y = 0; y < height; ++y) {
        fillRow(y, filter.Row());
        filter.AppendTo(band);
        const bool last = y + 1 == height;
        if (last || band.size() >= bandRows * filter.Bytes()) {
            if (!deflater.Add(std::move(band), last))
                return false;
            band = deflater.Spare();
            band.reserve(bandRows * filter.Bytes());
        }
    }
    // Reading the last row may have found more texts.
    return WriteChunksAfter(device, metadata, textsBefore);
}
