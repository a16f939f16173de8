#include "graphics/TiffWriter.h"

#include "graphics/TiffDevice.h"

#include <QBuffer>
#include <QColorSpace>
#include <QtMath>
#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

namespace {

constexpr double kCentimetresPerMetre = 100.0;
constexpr double kMetresPerInch = 0.0254;

qint64 RowBytes(int width, RowPixels pixels) {
    return pixels == RowPixels::Mono ? (qint64(width) + 7) / 8 : qint64(width) * 3;
}

// The tags Qt's writer gives an RGB32 picture: its resolution in whole dots
// per inch unless it is a whole number of dots per centimetre, and strips of
// 4 MiB.
bool SetRgbTags(TIFF* tiff, int dotsPerMetre) {
    if (!TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB) ||
        !TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3) ||
        !TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8))
        return false;
    const bool centimetres = dotsPerMetre % 100 == 0;
    const double resolution =
        centimetres ? dotsPerMetre / kCentimetresPerMetre : qRound(dotsPerMetre * kMetresPerInch);
    const qint64 stripRows = (qint64(4) << 20) / std::max<qint64>(1, TIFFScanlineSize64(tiff));
    return TIFFSetField(tiff, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT) &&
           TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT,
                        centimetres ? RESUNIT_CENTIMETER : RESUNIT_INCH) &&
           TIFFSetField(tiff, TIFFTAG_XRESOLUTION, resolution) &&
           TIFFSetField(tiff, TIFFTAG_YRESOLUTION, resolution) &&
           TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP,
                        TIFFDefaultStripSize(tiff, static_cast<uint32_t>(std::clamp<qint64>(
                                                       stripRows, 1, UINT_MAX))));
}

bool SetMonoTags(TIFF* tiff, int dotsPerMetre) {
    return TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK) &&
           TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1) &&
           TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 1) &&
           TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_CENTIMETER) &&
           TIFFSetField(tiff, TIFFTAG_XRESOLUTION, dotsPerMetre / kCentimetresPerMetre) &&
           TIFFSetField(tiff, TIFFTAG_YRESOLUTION, dotsPerMetre / kCentimetresPerMetre) &&
           TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tiff, 0));
}

bool WriteRows(TIFF* tiff, int width, int height, RowPixels pixels,
               const std::function<void(int, uchar*)>& fillRow) {
    const bool rgb = pixels == RowPixels::Rgb32;
    std::vector<uchar> row(
        static_cast<std::size_t>(rgb ? qint64(width) * 4 : RowBytes(width, pixels)));
    std::vector<uchar> line(rgb ? static_cast<std::size_t>(RowBytes(width, pixels)) : 0);
    for (int y = 0; y < height; ++y) {
        fillRow(y, row.data());
        if (rgb) {
            const auto* argb = reinterpret_cast<const QRgb*>(row.data());
            for (int x = 0; x < width; ++x) {
                line[3 * std::size_t(x)] = static_cast<uchar>(qRed(argb[x]));
                line[3 * std::size_t(x) + 1] = static_cast<uchar>(qGreen(argb[x]));
                line[3 * std::size_t(x) + 2] = static_cast<uchar>(qBlue(argb[x]));
            }
        }
        if (TIFFWriteScanline(tiff, rgb ? line.data() : row.data(), static_cast<uint32_t>(y), 0) !=
            1)
            return false;
    }
    return true;
}

} // namespace

bool NeedsBigTiff(int width, int height, RowPixels pixels) {
    const auto raw = static_cast<quint64>(RowBytes(width, pixels)) * quint64(height);
    // Deflate stores what it cannot shrink with a few bytes per block of at
    // least a few thousand, and adds a header and a checksum to each strip;
    // the directory lists an offset and a count for each strip, of a row at
    // least.
    const quint64 worst = raw + raw / 256 + quint64(height) * 32 + 65536;
    return worst >= quint64(1) << 32;
}

namespace {

// The pages of WriteTiffPages, each saying the colour profile `icc` when there is one.
bool WritePages(int width, int height, int pages, RowPixels pixels, int dotsPerMetre,
                QIODevice& device, const std::function<void(int page, int y, uchar* row)>& fillRow,
                const QByteArray& icc) {
    // libtiff goes back to the header once the pixels are written.
    if (device.isSequential()) {
        QBuffer buffer;
        buffer.open(QIODevice::ReadWrite);
        return WritePages(width, height, pages, pixels, dotsPerMetre, buffer, fillRow, icc) &&
               device.write(buffer.data()) == buffer.size();
    }
    // The pages share one file, so their rows count together against 4 GiB.
    const qint64 allRows = qint64(height) * pages;
    const bool big = allRows > INT_MAX || NeedsBigTiff(width, static_cast<int>(allRows), pixels);
    TIFF* tiff = OpenTiff(device, big ? "w8" : "w");
    if (!tiff)
        return false;
    bool written = true;
    for (int page = 0; written && page < pages; ++page) {
        const auto fillPageRow = [&fillRow, page](int y, uchar* row) { fillRow(page, y, row); };
        written =
            TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(width)) &&
            TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(height)) &&
            TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE) &&
            TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) &&
            (pages == 1 || TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE)) &&
            (pixels == RowPixels::Rgb32 ? SetRgbTags(tiff, dotsPerMetre)
                                        : SetMonoTags(tiff, dotsPerMetre)) &&
            (icc.isEmpty() || TIFFSetField(tiff, TIFFTAG_ICCPROFILE,
                                           static_cast<uint32_t>(icc.size()), icc.constData())) &&
            WriteRows(tiff, width, height, pixels, fillPageRow) &&
            (page + 1 == pages ? TIFFFlush(tiff) : TIFFWriteDirectory(tiff));
    }
    TIFFClose(tiff);
    return written;
}

} // namespace

bool WriteTiffRows(int width, int height, RowPixels pixels, int dotsPerMetre, QIODevice& device,
                   const std::function<void(int, uchar*)>& fillRow, const QByteArray& icc) {
    return WritePages(
        width, height, 1, pixels, dotsPerMetre, device,
        [&fillRow](int, int y, uchar* row) { fillRow(y, row); }, icc);
}

bool WriteTiffPages(int width, int height, int pages, RowPixels pixels, int dotsPerMetre,
                    QIODevice& device,
                    const std::function<void(int page, int y, uchar* row)>& fillRow) {
    return WritePages(width, height, pages, pixels, dotsPerMetre, device, fillRow, {});
}

bool WriteRgbTiff(const QImage& source, QIODevice& device) {
    const QImage image = source.convertToFormat(QImage::Format_RGB32);
    const auto bytesPerRow = static_cast<std::size_t>(image.width()) * sizeof(QRgb);
    return WriteTiffRows(
        image.width(), image.height(), RowPixels::Rgb32, image.dotsPerMeterX(), device,
        [&](int y, uchar* row) { std::memcpy(row, image.constScanLine(y), bytesPerRow); },
        image.colorSpace().isValid() ? image.colorSpace().iccProfile() : QByteArray());
}

bool WriteMaskTiff(const QImage& source, QIODevice& device) {
    const QImage mask = source.format() == QImage::Format_Mono
                            ? source
                            : source.convertToFormat(QImage::Format_Mono);
    // A pixel is white where the colour table says so, whichever index that
    // is. Results have one resolution both ways.
    const bool whiteIsOne = mask.colorCount() < 2 || qGray(mask.color(1)) > qGray(mask.color(0));
    const qsizetype bytes = (mask.width() + 7) / 8;
    const auto lastByte =
        static_cast<uchar>(mask.width() % 8 == 0 ? 0xFF : 0xFF << (8 - mask.width() % 8));
    return WriteTiffRows(mask.width(), mask.height(), RowPixels::Mono, mask.dotsPerMeterX(), device,
                         [&](int y, uchar* line) {
                             const uchar* bits = mask.constScanLine(y);
                             for (qsizetype i = 0; i < bytes; ++i)
                                 line[i] = whiteIsOne ? bits[i] : static_cast<uchar>(~bits[i]);
                             line[bytes - 1] &= lastByte;
                         });
}
