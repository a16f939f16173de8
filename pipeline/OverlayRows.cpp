#include "OverlayRows.h"

#include "GuiPictures.h"
#include "ResultStyle.h"
#include "core/Exception.h"
#include "graphics/BmpWriter.h"
#include "graphics/PngWriter.h"

#include <algorithm>
#include <bit>
#include <vector>

namespace {

using Word = skel::BitGrid::Word;
constexpr int Bits = skel::BitGrid::kBitsPerWord;

// Reads row y, the next, and draws the skeleton's cells of it in red. Transparency is left as
// the rows have it: every writer takes RGB alone, as Qt's conversion of the whole picture to
// RGB32 keeps it, and a pass making the row opaque cost the decoding thread a tenth of its time.
void ReadOverlayRow(const skel::BinaryGrid& skeleton, PictureRows& rows, int y, QRgb* pixels) {
    if (rows.ReadRow(pixels) != y)
        throw Exception(QStringLiteral("Stream read error"));
    const int width = rows.Width();
    // A skeleton is thin: most words hold none of its cells, and those that do, few.
    const Word* cells = skeleton.row(y);
    for (int x = 0; x < width; x += Bits) {
        Word word = cells[x / Bits];
        if (width - x < Bits)
            word &= (Word(1) << (width - x)) - 1;
        for (; word != 0; word &= word - 1)
            pixels[x + std::countr_zero(word)] = kSkeletonRed;
    }
}

// A BMP keeps its bottom row first: rows read from the top are each written at their place,
// or, where the device cannot seek, held until the last.
bool WriteOverlayBmp(const skel::BinaryGrid& skeleton, PictureRows& rows, QIODevice& device,
                     const PictureLimits& limits, const RowsWritten& written) {
    const int width = rows.Width();
    const int height = rows.Height();
    const auto fill = CountedRows<QRgb>(
        [&](int y, QRgb* pixels) { ReadOverlayRow(skeleton, rows, y, pixels); }, written);
    if (!rows.FromTop())
        return WriteBmpRows(width, height, device, fill);
    if (!device.isSequential())
        return WriteBmpRowsFromTop(width, height, device, fill);
    limits.CheckWholeMemory(width, height);
    std::vector<QRgb> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y)
        ReadOverlayRow(skeleton, rows, y, pixels.data() + static_cast<std::size_t>(y) * width);
    return WriteBmpRows(width, height, device,
                        CountedRows<QRgb>(
                            [&](int y, QRgb* row) {
                                std::copy_n(pixels.data() + static_cast<std::size_t>(y) * width,
                                            width, row);
                            },
                            written));
}

} // namespace

ResultWriter OverlayRowsWriter(const skel::BinaryGrid& skeleton, PicturePages& pages, int page,
                               const PictureFormat& format, const PictureLimits& limits,
                               int threads, const RowsWritten& written) {
    return [&skeleton, &pages, page, &format, limits, threads, written](QIODevice& device) {
        const std::unique_ptr<PictureRows> rows = pages.Rows(page);
        if (format.id == PictureFormat::Id::Bmp)
            return WriteOverlayBmp(skeleton, *rows, device, limits, written);
        // PNG and TIFF keep the top row first; an uncompressed BMP can be read so.
        rows->ReadFromTop();
        const auto fill = CountedRows<uchar>(
            [&](int y, uchar* row) {
                ReadOverlayRow(skeleton, *rows, y, reinterpret_cast<QRgb*>(row));
            },
            written);
        // The whole overlay was drawn at a fixed resolution, whatever the picture's.
        if (format.id == PictureFormat::Id::Tiff)
            return TiffRowsWriter(rows->Width(), rows->Height(), RowPixels::Rgb32,
                                  kResultDotsPerMetre, fill, rows->Metadata().icc)(device);
        return WritePngRows(rows->Width(), rows->Height(), RowPixels::Rgb32, kResultDotsPerMetre,
                            threads, device, fill, &rows->Metadata());
    };
}
