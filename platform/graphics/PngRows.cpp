#include "core/Exception.h"
#include "graphics/GreyPixels.h"
#include "graphics/PictureRows.h"

#include <QString>
#include <array>
#include <csetjmp>
#include <png.h>
#include <vector>

namespace {

[[noreturn]] void Invalid() {
    throw Exception(QStringLiteral("PNG image is not valid"));
}

// libpng reports through these; the message is ours, said once by the caller.
[[noreturn]] void Fail(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}
void Ignore(png_structp, png_const_charp) {}

void ReadFromDevice(png_structp png, png_bytep data, png_size_t length) {
    auto* device = static_cast<QIODevice*>(png_get_io_ptr(png));
    if (device->read(reinterpret_cast<char*>(data), static_cast<qint64>(length)) !=
        static_cast<qint64>(length))
        png_error(png, "Read Error");
}

PictureMetadata MetadataOf(png_structp png, png_infop info) {
    PictureMetadata metadata;
    png_charp name = nullptr;
    png_bytep profile = nullptr;
    png_uint_32 length = 0;
    int compression = 0;
    if (png_get_iCCP(png, info, &name, &compression, &profile, &length))
        metadata.iccName = QByteArray(name),
        metadata.icc = QByteArray(reinterpret_cast<const char*>(profile), length);
    int intent = 0;
    if (png_get_sRGB(png, info, &intent))
        metadata.srgbIntent = intent;
    double gamma = 0;
    if (png_get_gAMA(png, info, &gamma))
        metadata.gamma = gamma;
    std::array<double, 8> c;
    if (png_get_cHRM(png, info, &c[0], &c[1], &c[2], &c[3], &c[4], &c[5], &c[6], &c[7]))
        metadata.chromaticities = c;
    png_textp texts = nullptr;
    int count = 0;
    png_get_text(png, info, &texts, &count);
    for (int i = 0; i < count; ++i) {
        // tEXt and zTXt are Latin-1, iTXt UTF-8; libpng ends each with a zero.
        const bool international = texts[i].compression >= PNG_ITXT_COMPRESSION_NONE;
        metadata.texts.emplace_back(QByteArray(texts[i].key),
                                    international ? QByteArray(texts[i].text)
                                                  : QString::fromLatin1(texts[i].text).toUtf8());
    }
    return metadata;
}

// Rows decoded by libpng into the pixels Qt's reader gives: 8 bits a
// channel (16-bit ones rounded), grey and palette expanded to RGB, and
// transparency as an alpha channel.
class PngRows final : public PictureRows {
public:
    PngRows(png_structp png, png_infop info, bool hasAlpha, bool grey)
        : PictureRows(static_cast<int>(png_get_image_width(png, info)),
                      static_cast<int>(png_get_image_height(png, info)), hasAlpha),
          png_(png), info_(info), grey_(grey ? static_cast<std::size_t>(Width()) : 0) {
        png_uint_32 x = 0, y = 0;
        int unit = PNG_RESOLUTION_UNKNOWN;
        if (png_get_pHYs(png, info, &x, &y, &unit) && unit == PNG_RESOLUTION_METER)
            SetDotsPerMetre(x);
        SetMetadata(MetadataOf(png, info));
    }

    ~PngRows() override { png_destroy_read_struct(&png_, &info_, nullptr); }

    int ReadRow(QRgb* pixels) override {
        if (setjmp(png_jmpbuf(png_)))
            Invalid();
        if (grey_.empty()) {
            png_read_row(png_, reinterpret_cast<png_bytep>(pixels), nullptr);
        } else {
            png_read_row(png_, grey_.data(), nullptr);
            GreyToRgb32(grey_.data(), pixels, grey_.size());
        }
        // The file must be whole, as for the whole-picture reader; texts may follow the pixels.
        if (y_ + 1 == Height()) {
            png_read_end(png_, info_);
            AddTrailingTexts();
        }
        return y_++;
    }

private:
    void AddTrailingTexts() {
        const PictureMetadata all = MetadataOf(png_, info_);
        if (all.texts.size() <= Metadata().texts.size())
            return;
        PictureMetadata metadata = Metadata();
        metadata.texts = all.texts;
        SetMetadata(std::move(metadata));
    }

    png_structp png_;
    png_infop info_;
    // The row of an 8-bit grey picture as read, before it becomes RGB in a loop vector-wide,
    // where libpng's goes a byte at a time; empty for the others.
    std::vector<png_byte> grey_;
    int y_ = 0;
};

// Sets up the reading of `device`'s PNG; false for one read only whole.
// Kept free of objects with destructors: libpng's errors jump out of it.
bool Prepare(png_structp png, png_infop info, QIODevice& device, bool& hasAlpha, bool& grey) {
    png_set_read_fn(png, &device, ReadFromDevice);
    // libpng refuses sizes past a million pixels a side by default.
    png_read_info(png, info);
    if (png_get_interlace_type(png, info) != PNG_INTERLACE_NONE ||
        png_get_image_width(png, info) == 0 || png_get_image_height(png, info) == 0)
        return false;
    const int colorType = png_get_color_type(png, info);
    hasAlpha = (colorType & PNG_COLOR_MASK_ALPHA) != 0 || png_get_valid(png, info, PNG_INFO_tRNS);
    grey = colorType == PNG_COLOR_TYPE_GRAY && png_get_bit_depth(png, info) == 8 && !hasAlpha;
    if (!grey) {
        png_set_expand(png);
        png_set_scale_16(png);
        png_set_gray_to_rgb(png);
        png_set_bgr(png);
        if (!hasAlpha)
            png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    }
    png_read_update_info(png, info);
    return true;
}

} // namespace

std::unique_ptr<PictureRows> OpenPngRows(QIODevice& device) {
    const qint64 start = device.pos();
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, Fail, Ignore);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (info == nullptr) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        throw std::bad_alloc();
    }
    bool hasAlpha = false;
    bool grey = false;
    bool streams = false;
    if (setjmp(png_jmpbuf(png)) == 0) {
        streams = Prepare(png, info, device, hasAlpha, grey);
    } else {
        png_destroy_read_struct(&png, &info, nullptr);
        Invalid();
    }
    if (!streams) {
        png_destroy_read_struct(&png, &info, nullptr);
        device.seek(start);
        return nullptr;
    }
    return std::make_unique<PngRows>(png, info, hasAlpha, grey);
}
