#include "core/Exception.h"
#include "graphics/GreyPixels.h"
#include "graphics/PictureRows.h"

#include <QString>
#include <array>
#include <csetjmp>
#include <cstdint>
#include <cstdio> // jpeglib.h needs FILE
#include <cstdlib>
#include <cstring>
#include <jerror.h>
#include <jpeglib.h>
#include <vector>

namespace {

constexpr std::size_t BufferBytes = 1 << 16;

[[noreturn]] void Invalid() {
    throw Exception(QStringLiteral("JPEG image is not valid"));
}

// libjpeg reports through these: an error jumps back to the caller, who says it once in our
// words; warnings (a premature end among them) are passed over, as Qt's reader passes over
// them, so that the rows are the pixels PictureReader gives.
struct ErrorJump {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};
[[noreturn]] void Fail(j_common_ptr info) {
    std::longjmp(reinterpret_cast<ErrorJump*>(info->err)->jump, 1);
}
void Quiet(j_common_ptr, int) {}

// Reads the device through a buffer of our own.
struct DeviceSource {
    jpeg_source_mgr manager;
    QIODevice* device;
    std::array<JOCTET, BufferBytes> buffer;
};
void Start(j_decompress_ptr) {}
boolean Fill(j_decompress_ptr info) {
    auto* source = reinterpret_cast<DeviceSource*>(info->src);
    const qint64 got =
        source->device->read(reinterpret_cast<char*>(source->buffer.data()), BufferBytes);
    if (got <= 0) {
        // As libjpeg's own sources do: an end marker, after a warning.
        static const JOCTET end[] = {0xFF, JPEG_EOI};
        WARNMS(info, JWRN_JPEG_EOF);
        source->manager.next_input_byte = end;
        source->manager.bytes_in_buffer = 2;
        return TRUE;
    }
    source->manager.next_input_byte = source->buffer.data();
    source->manager.bytes_in_buffer = static_cast<std::size_t>(got);
    return TRUE;
}
void Skip(j_decompress_ptr info, long count) {
    auto* source = reinterpret_cast<DeviceSource*>(info->src);
    while (count > static_cast<long>(source->manager.bytes_in_buffer)) {
        count -= static_cast<long>(source->manager.bytes_in_buffer);
        Fill(info);
    }
    if (count > 0) {
        source->manager.next_input_byte += count;
        source->manager.bytes_in_buffer -= static_cast<std::size_t>(count);
    }
}
void Finish(j_decompress_ptr) {}

// The orientation an EXIF block (APP1) states, 1 when it states none. A camera stores its
// pictures as the sensor saw them; the whole-picture reader turns them, rows cannot be.
int ExifOrientation(const jpeg_saved_marker_ptr markers) {
    for (jpeg_saved_marker_ptr m = markers; m != nullptr; m = m->next) {
        const JOCTET* d = m->data;
        const unsigned n = m->data_length;
        if (m->marker != JPEG_APP0 + 1 || n < 14 || std::memcmp(d, "Exif\0\0", 6) != 0)
            continue;
        const JOCTET* tiff = d + 6;
        // Offsets are the file's own, up to 2^32: counted in 64 bits, so none wraps past the
        // checks.
        const std::uint64_t size = n - 6;
        const bool big = tiff[0] == 'M';
        const auto u16 = [&](std::uint64_t at) -> std::uint32_t {
            return at + 2 > size ? 0u
                   : big         ? std::uint32_t(tiff[at] << 8 | tiff[at + 1])
                                 : std::uint32_t(tiff[at + 1] << 8 | tiff[at]);
        };
        const auto u32 = [&](std::uint64_t at) -> std::uint32_t {
            return at + 4 > size ? 0u
                   : big         ? u16(at) << 16 | u16(at + 2)
                                 : u16(at + 2) << 16 | u16(at);
        };
        const std::uint64_t ifd = u32(4);
        const std::uint32_t entries = u16(ifd);
        for (std::uint64_t i = 0; i < entries; ++i) {
            const std::uint64_t entry = ifd + 2 + 12 * i;
            if (entry + 12 > size)
                break;
            if (u16(entry) == 0x0112)
                return int(u16(entry + 8));
        }
    }
    return 1;
}

class JpegRows final : public PictureRows {
public:
    JpegRows(jpeg_decompress_struct* info, ErrorJump* errors, DeviceSource* source)
        : PictureRows(int(info->output_width), int(info->output_height), false), info_(info),
          errors_(errors), source_(source),
          grey_(info->out_color_space == JCS_GRAYSCALE ? info->output_width : 0) {
        // JFIF's density: 1 in dots an inch, 2 a centimetre, 0 only an aspect ratio.
        if (info->density_unit == 1)
            SetDotsPerMetre(info->X_density / 0.0254);
        else if (info->density_unit == 2)
            SetDotsPerMetre(info->X_density * 100.0);
        PictureMetadata metadata;
        JOCTET* profile = nullptr;
        unsigned int length = 0;
        if (jpeg_read_icc_profile(info, &profile, &length)) {
            metadata.icc = QByteArray(reinterpret_cast<const char*>(profile), qsizetype(length));
            std::free(profile);
        }
        // Comments as the whole-picture reader takes them: "key: value", else a description.
        for (jpeg_saved_marker_ptr marker = info->marker_list; marker; marker = marker->next) {
            if (marker->marker != JPEG_COM)
                continue;
            const QString comment = QString::fromUtf8(reinterpret_cast<const char*>(marker->data),
                                                      qsizetype(marker->data_length));
            const qsizetype colon = comment.indexOf(QLatin1String(": "));
            const bool keyed = colon >= 0 && !comment.left(colon).contains(QLatin1Char(' '));
            metadata.texts.emplace_back(keyed ? comment.left(colon).toUtf8()
                                              : QByteArray("Description"),
                                        (keyed ? comment.mid(colon + 2) : comment).toUtf8());
        }
        SetMetadata(std::move(metadata));
    }

    ~JpegRows() override {
        jpeg_destroy_decompress(info_);
        delete info_;
        delete errors_;
        delete source_;
    }

    int ReadRow(QRgb* pixels) override {
        if (setjmp(errors_->jump))
            Invalid();
        auto* row = grey_.empty() ? reinterpret_cast<JSAMPROW>(pixels) : grey_.data();
        jpeg_read_scanlines(info_, &row, 1);
        if (!grey_.empty())
            GreyToRgb32(grey_.data(), pixels, grey_.size());
        // The file must be whole to its end marker, as for the whole-picture reader.
        if (y_ + 1 == Height())
            jpeg_finish_decompress(info_);
        return y_++;
    }

private:
    jpeg_decompress_struct* info_;
    ErrorJump* errors_;
    DeviceSource* source_;
    // A grey picture's row as decoded: libjpeg makes RGB of grey a byte at a time.
    std::vector<JSAMPLE> grey_;
    int y_ = 0;
};

// Sets up the decoding; false for a picture read only whole. Free of objects with
// destructors: libjpeg's errors jump out of it.
bool Prepare(jpeg_decompress_struct* info) {
    jpeg_save_markers(info, JPEG_APP0 + 1, 0xFFFF);
    jpeg_save_markers(info, JPEG_APP0 + 2, 0xFFFF); // an ICC profile and comments, for an
    jpeg_save_markers(info, JPEG_COM, 0xFFFF);      // overlay to say again
    jpeg_read_header(info, TRUE);
    // Four-channel pictures are converted by the whole-picture reader's own rules.
    if (info->jpeg_color_space == JCS_CMYK || info->jpeg_color_space == JCS_YCCK ||
        ExifOrientation(info->marker_list) != 1)
        return false;
    info->out_color_space = info->jpeg_color_space == JCS_GRAYSCALE ? JCS_GRAYSCALE : JCS_EXT_BGRA;
    jpeg_start_decompress(info);
    return info->output_width > 0 && info->output_height > 0;
}

} // namespace

std::unique_ptr<PictureRows> OpenJpegRows(QIODevice& device) {
    const qint64 start = device.pos();
    auto* errors = new ErrorJump{};
    auto* source = new DeviceSource{};
    auto* info = new jpeg_decompress_struct{};
    info->err = jpeg_std_error(&errors->manager);
    errors->manager.error_exit = Fail;
    errors->manager.emit_message = Quiet;
    const auto discard = [&] {
        jpeg_destroy_decompress(info);
        delete info;
        delete errors;
        delete source;
    };
    bool streams = false;
    if (setjmp(errors->jump) == 0) {
        jpeg_create_decompress(info);
        source->device = &device;
        source->manager.init_source = Start;
        source->manager.fill_input_buffer = Fill;
        source->manager.skip_input_data = Skip;
        source->manager.resync_to_restart = jpeg_resync_to_restart;
        source->manager.term_source = Finish;
        info->src = &source->manager;
        streams = Prepare(info);
    } else {
        discard();
        Invalid();
    }
    if (!streams) {
        discard();
        device.seek(start);
        return nullptr;
    }
    return std::make_unique<JpegRows>(info, errors, source);
}
