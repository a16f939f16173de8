/*
 * Pairs a style and a format with the row writer that serves them. Nothing is drawn when a writer
 * is made: the returned closure holds the settings and a reference to the grid, and once given a
 * device it has the format's writer ask for each row through a callback.
 */
#include "RowResultWriter.h"

#include "graphics/BmpWriter.h"
#include "graphics/PngWriter.h"

int ResultDotsPerMetre(int pictureDotsPerMetre) {
    return pictureDotsPerMetre > 0 ? pictureDotsPerMetre : kResultDotsPerMetre;
}

ResultWriter RowResultWriter(const skel::BinaryGrid& skeleton, ResultStyle style,
                             const PictureFormat& format, int dotsPerMetre, int threads,
                             const RowsWritten& written) {
    const int width = skeleton.width();
    const int height = skeleton.height();
    const bool bmp = format.id == PictureFormat::Id::Bmp;
    if (style == ResultStyle::Red && bmp)
        return [width, height, &skeleton, written](QIODevice& device) {
            return WriteBmpRows(
                width, height, device,
                CountedRows<QRgb>([&skeleton](int y, QRgb* row) { DrawRedRow(skeleton, y, row); },
                                  written));
        };
    if (style == ResultStyle::Red)
        return [width, height, dotsPerMetre, threads, &skeleton, written](QIODevice& device) {
            // The PNG writer hands out its rows as bytes, so each one is viewed as QRgb values to
            // be drawn like a BMP's.
            return WritePngRows(width, height, RowPixels::Rgb32, dotsPerMetre, threads, device,
                                CountedRows<uchar>(
                                    [&skeleton](int y, uchar* row) {
                                        DrawRedRow(skeleton, y, reinterpret_cast<QRgb*>(row));
                                    },
                                    written));
        };
    return [width, height, bmp, dotsPerMetre, threads, &skeleton, written](QIODevice& device) {
        // BMP lines are padded to 4 bytes, PNG ones to a byte.
        const qsizetype lineBytes = bmp ? (qsizetype(width) + 31) / 32 * 4 : (width + 7) / 8;
        // Made anew on each call of the writer, so the count told to `written` starts from 0 each
        // time. At width 33 a BMP line has 8 bytes and a PNG one 5.
        const auto maskRow = CountedRows<uchar>(
            [&](int y, uchar* row) { DrawMaskRow(skeleton, y, row, lineBytes); }, written);
        return bmp ? WriteMonoBmpRows(width, height, dotsPerMetre, device, maskRow)
                   : WritePngRows(width, height, RowPixels::Mono, dotsPerMetre, threads, device,
                                  maskRow);
    };
}

// Other formats pass unchecked here.
void CheckResultSize(const PictureFormat& format, ResultStyle style, int width, int height) {
    if (format.id == PictureFormat::Id::Bmp)
        CheckBmpSize(width, height, style == ResultStyle::Mask ? 1 : 32);
}
