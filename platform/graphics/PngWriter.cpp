#include "graphics/PngWriter.h"

#include <QString>
#include <algorithm>
#include <csetjmp>
#include <png.h>
#include <vector>

namespace {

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

// The texts from `first` on, as libpng takes them: Latin-1 tEXt where they can be, else UTF-8
// iTXt; keys are Latin-1, 1 to 79 bytes. `chunks` point into the texts kept here.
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

private:
    std::vector<std::pair<QByteArray, QByteArray>> kept_;
    std::vector<png_text> chunks_;
};

// These three kept free of objects with destructors: libpng's errors jump out of them.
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
    if (!mono) {
        png_set_filler(png, 0, PNG_FILLER_AFTER);
        png_set_bgr(png);
    }
    return true;
}

bool WriteRows(png_structp png, int height, const std::function<void(int, uchar*)>& fillRow,
               uchar* row) {
    if (setjmp(png_jmpbuf(png)))
        return false;
    for (int y = 0; y < height; ++y) {
        fillRow(y, row);
        png_write_row(png, row);
    }
    return true;
}

// Texts the picture kept after its pixels go after the overlay's, as they were.
bool WriteEnd(png_structp png, png_infop info, PngTexts& texts) {
    if (setjmp(png_jmpbuf(png)))
        return false;
    if (texts.Count() > 0)
        png_set_text(png, info, texts.Chunks(), texts.Count());
    png_write_end(png, info);
    return true;
}

} // namespace

bool WritePngRows(int width, int height, RowPixels pixels, int dotsPerMetre, QIODevice& device,
                  const std::function<void(int, uchar*)>& fillRow,
                  const PictureMetadata* metadata) {
    const std::size_t rowBytes = pixels == RowPixels::Mono
                                     ? (static_cast<std::size_t>(width) + 7) / 8
                                     : static_cast<std::size_t>(width) * 4;
    std::vector<uchar> row(rowBytes);
    const std::size_t textsBefore = metadata ? metadata->texts.size() : 0;
    PngTexts head(metadata, 0);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, Fail, Ignore);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    bool written =
        info && WriteHead(png, info, width, height, pixels, dotsPerMetre, device, metadata, head) &&
        WriteRows(png, height, fillRow, row.data());
    if (written) {
        // Reading the last row may have found more.
        PngTexts end(metadata, textsBefore);
        written = WriteEnd(png, info, end);
    }
    png_destroy_write_struct(&png, &info);
    return written;
}
