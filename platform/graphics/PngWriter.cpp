#include "graphics/PngWriter.h"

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

// Kept free of objects with destructors: libpng's errors jump out of it.
bool Write(png_structp png, png_infop info, int width, int height, RowPixels pixels,
           int dotsPerMetre, QIODevice& device, const std::function<void(int, uchar*)>& fillRow,
           uchar* row) {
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
    png_write_info(png, info);
    if (!mono) {
        png_set_filler(png, 0, PNG_FILLER_AFTER);
        png_set_bgr(png);
    }
    for (int y = 0; y < height; ++y) {
        fillRow(y, row);
        png_write_row(png, row);
    }
    png_write_end(png, info);
    return true;
}

} // namespace

bool WritePngRows(int width, int height, RowPixels pixels, int dotsPerMetre, QIODevice& device,
                  const std::function<void(int, uchar*)>& fillRow) {
    const std::size_t rowBytes = pixels == RowPixels::Mono
                                     ? (static_cast<std::size_t>(width) + 7) / 8
                                     : static_cast<std::size_t>(width) * 4;
    std::vector<uchar> row(rowBytes);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, Fail, Ignore);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    const bool written =
        info && Write(png, info, width, height, pixels, dotsPerMetre, device, fillRow, row.data());
    png_destroy_write_struct(&png, &info);
    return written;
}
