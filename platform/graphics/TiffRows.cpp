#include "core/Exception.h"
#include "graphics/PictureRows.h"
#include "graphics/TiffDevice.h"
#include "graphics/TiffSampleRows.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

// TIFF pages read a strip or a row of tiles at a time, each row given the
// pixels Qt's reader gives the whole page: the samples are put in the format
// it would hold them in, from libtiff's RGBA conversion where it uses that,
// and converted by Qt as PictureReader converts the page. Floating-point
// and signed samples, which Qt's reader refuses or takes for unsigned, are
// scaled by TiffSampleRows instead. Pages are read whole where that cannot
// be done a row at a time, or was not checked against Qt's reader: other
// samples than unsigned integers of 1 to 16 bits, photometrics other than
// grey, palette and RGB (YCbCr, CMYK, Lab), compressions other than LZW,
// deflate, PackBits and CCITT fax (JPEG, ZSTD, WebP...), planes stored
// apart, tiles not a multiple of 16 a side, tiles larger than the page, and
// uncompressed tiles that libtiff converts to RGBA.

namespace {

[[noreturn]] void Invalid() {
    throw Exception(QStringLiteral("TIFF image is not valid"));
}

template <typename T> T Tag(TIFF* tiff, ttag_t tag) {
    T value{};
    TIFFGetFieldDefaulted(tiff, tag, &value);
    return value;
}

// How a page is read, settled from its tags.
struct PageLayout {
    int width = 0;
    int height = 0;
    // What Qt's reader holds the page in.
    QImage::Format format = QImage::Format_Invalid;
    // libtiff turns the samples into RGBA, as Qt's reader has it do.
    bool viaRgba = false;
    // Of Format_Mono and Format_Indexed8.
    QList<QRgb> colors;
    quint32 tileWidth = 0;
    quint32 tileLength = 0;
    // Floating-point or signed samples, which we scale ourselves.
    bool scaled = false;
};

bool KeepsAlpha(QImage::Format format) {
    return format == QImage::Format_ARGB32 || format == QImage::Format_ARGB32_Premultiplied ||
           format == QImage::Format_RGBA64 || format == QImage::Format_RGBA64_Premultiplied;
}

// Whether the extra sample is said to be alpha; a fourth sample of unknown
// meaning is not.
bool AlphaDeclared(TIFF* tiff) {
    uint16_t count = 0;
    uint16_t* extra = nullptr;
    return TIFFGetField(tiff, TIFFTAG_EXTRASAMPLES, &count, &extra) && count > 0 &&
           extra[0] != EXTRASAMPLE_UNSPECIFIED;
}

// Compressions whose pages were checked against Qt's reader.
bool Checked(uint16_t compression) {
    switch (compression) {
    case COMPRESSION_NONE:
    case COMPRESSION_LZW:
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE:
    case COMPRESSION_PACKBITS:
    case COMPRESSION_CCITTFAX3:
    case COMPRESSION_CCITTFAX4:
        return true;
    default:
        return false;
    }
}

// The format Qt's reader gives the page's samples, or Format_Invalid for a
// page read whole.
QImage::Format QtFormat(TIFF* tiff, bool& viaRgba) {
    // Qt's reader refuses a page that does not say how to read its samples.
    uint16_t photometric = 0;
    if (!TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric))
        return QImage::Format_Invalid;
    const auto bits = Tag<uint16_t>(tiff, TIFFTAG_BITSPERSAMPLE);
    const auto samples = Tag<uint16_t>(tiff, TIFFTAG_SAMPLESPERPIXEL);
    const auto sampleFormat = Tag<uint16_t>(tiff, TIFFTAG_SAMPLEFORMAT);
    const bool grey =
        photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE;
    const bool known = (grey && (samples == 1 || (samples == 2 && bits == 8))) ||
                       (photometric == PHOTOMETRIC_PALETTE && samples == 1 && bits <= 8) ||
                       (photometric == PHOTOMETRIC_RGB && (samples == 3 || samples == 4) &&
                        (bits == 8 || bits == 16));
    const bool integers = sampleFormat == SAMPLEFORMAT_UINT || sampleFormat == SAMPLEFORMAT_VOID;
    if (!known || !integers || !Checked(Tag<uint16_t>(tiff, TIFFTAG_COMPRESSION)) ||
        (bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 16) ||
        (samples > 1 && Tag<uint16_t>(tiff, TIFFTAG_PLANARCONFIG) != PLANARCONFIG_CONTIG))
        return QImage::Format_Invalid;
    viaRgba = false;
    if (grey && bits == 1 && samples == 1)
        return QImage::Format_Mono;
    if (photometric == PHOTOMETRIC_MINISBLACK && samples == 1 && bits == 8)
        return QImage::Format_Grayscale8;
    if (photometric == PHOTOMETRIC_MINISBLACK && samples == 1 && bits == 16)
        return QImage::Format_Grayscale16;
    if (samples == 1 && bits == 8)
        return QImage::Format_Indexed8;
    if (photometric == PHOTOMETRIC_RGB && bits == 16) {
        if (samples == 3)
            return QImage::Format_RGBX64;
        uint16_t count = 0;
        uint16_t* extra = nullptr;
        const bool associated = TIFFGetField(tiff, TIFFTAG_EXTRASAMPLES, &count, &extra) &&
                                count > 0 && extra[0] == EXTRASAMPLE_ASSOCALPHA;
        return associated ? QImage::Format_RGBA64_Premultiplied : QImage::Format_RGBA64;
    }
    viaRgba = true;
    if (samples < 4)
        return QImage::Format_RGB32;
    // libtiff premultiplies alpha it is told about.
    return AlphaDeclared(tiff) ? QImage::Format_ARGB32_Premultiplied : QImage::Format_ARGB32;
}

QList<QRgb> Colors(TIFF* tiff, QImage::Format format) {
    const auto photometric = Tag<uint16_t>(tiff, TIFFTAG_PHOTOMETRIC);
    const bool whiteIsZero = photometric == PHOTOMETRIC_MINISWHITE;
    if (format == QImage::Format_Mono)
        return whiteIsZero ? QList<QRgb>{0xFFFFFFFFu, 0xFF000000u}
                           : QList<QRgb>{0xFF000000u, 0xFFFFFFFFu};
    QList<QRgb> colors(256);
    uint16_t* red = nullptr;
    uint16_t* green = nullptr;
    uint16_t* blue = nullptr;
    if (photometric == PHOTOMETRIC_PALETTE) {
        if (!TIFFGetField(tiff, TIFFTAG_COLORMAP, &red, &green, &blue))
            return {};
        // Qt's reader keeps the high byte of each entry.
        for (int i = 0; i < 256; ++i)
            colors[i] = qRgb(red[i] >> 8, green[i] >> 8, blue[i] >> 8);
    } else {
        for (int i = 0; i < 256; ++i) {
            const int grey = whiteIsZero ? 255 - i : i;
            colors[i] = qRgb(grey, grey, grey);
        }
    }
    return colors;
}

// The fewest bytes that can hold `raw` bytes of samples in `compression`,
// from the best case of each coding; 0 where we know no bound.
quint64 FewestStoredBytes(uint16_t compression, quint64 raw, quint64 rows) {
    switch (compression) {
    case COMPRESSION_NONE:
        return raw;
    case COMPRESSION_PACKBITS: // 2 bytes repeat one up to 128 times
        return raw / 64;
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE: // at most 258 bytes from a code of 2 bits
        return raw / 1032;
    case COMPRESSION_LZW: // a 12-bit code stands for at most 4096 bytes
        return raw / 4096;
    case COMPRESSION_CCITTFAX3:
    case COMPRESSION_CCITTFAX4: // a bit for a row like the one above
        return rows / 8;
    default:
        return 0;
    }
}

// A header may promise far more pixels than its file holds; refused before
// rows of that width are allocated.
void CheckStoredSize(TIFF* tiff, quint64 width, quint64 height, quint64 fileBytes) {
    const quint64 raw = quint64(TIFFScanlineSize64(tiff)) * height;
    const quint64 fewest = FewestStoredBytes(Tag<uint16_t>(tiff, TIFFTAG_COMPRESSION), raw, height);
    if (fewest > fileBytes)
        throw Exception(QStringLiteral("TIFF image is not valid: its header says %1x%2 pixels, "
                                       "more than a file of %3 bytes can hold")
                            .arg(width)
                            .arg(height)
                            .arg(fileBytes));
}

// The layout of the current page, or one with Format_Invalid for a page
// read whole.
PageLayout Layout(TIFF* tiff, quint64 fileBytes) {
    PageLayout layout;
    const auto width = Tag<uint32_t>(tiff, TIFFTAG_IMAGEWIDTH);
    const auto height = Tag<uint32_t>(tiff, TIFFTAG_IMAGELENGTH);
    if (width == 0 || height == 0)
        return layout;
    CheckRowsSize(width, height);
    if (const SampleLayout samples = ScaledSamples(tiff); samples.scaled) {
        CheckStoredSize(tiff, width, height, fileBytes);
        layout.width = static_cast<int>(width);
        layout.height = static_cast<int>(height);
        layout.format = samples.alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32;
        layout.scaled = true;
        return layout;
    }
    QImage::Format format = QtFormat(tiff, layout.viaRgba);
    if (format == QImage::Format_Invalid)
        return layout;
    if (format == QImage::Format_Mono || format == QImage::Format_Indexed8) {
        layout.colors = Colors(tiff, format);
        if (layout.colors.isEmpty())
            return layout;
    }
    char message[1024];
    if ((layout.viaRgba && !TIFFRGBAImageOK(tiff, message)) || TIFFScanlineSize64(tiff) == 0)
        return layout;
    CheckStoredSize(tiff, width, height, fileBytes);
    if (TIFFIsTiled(tiff)) {
        layout.tileWidth = Tag<uint32_t>(tiff, TIFFTAG_TILEWIDTH);
        layout.tileLength = Tag<uint32_t>(tiff, TIFFTAG_TILELENGTH);
        const int depth = QImage::toPixelFormat(format).bitsPerPixel();
        const quint64 qtBytes = (quint64(width) * depth + 31) / 32 * 4 * height;
        // libtiff's RGBA conversion refuses uncompressed tiles of sizes that
        // are not a multiple of 1 KiB, so Qt's reader fails on them.
        const bool refusedByRgba =
            layout.viaRgba && Tag<uint16_t>(tiff, TIFFTAG_COMPRESSION) == COMPRESSION_NONE;
        if (layout.tileWidth == 0 || layout.tileLength == 0 || layout.tileWidth % 16 != 0 ||
            layout.tileLength % 16 != 0 || TIFFTileSize64(tiff) == 0 ||
            TIFFTileSize64(tiff) > qtBytes || refusedByRgba)
            return layout;
    }
    layout.width = static_cast<int>(width);
    layout.height = static_cast<int>(height);
    layout.format = format;
    return layout;
}

// libtiff packs red lowest, QRgb blue.
QRgb FromAbgr(uint32_t pixel) {
    return (pixel & 0xFF00FF00u) | ((pixel >> 16) & 0xFFu) | ((pixel & 0xFFu) << 16);
}

class TiffRows final : public PictureRows {
public:
    TiffRows(TIFF* tiff, PageLayout layout)
        : PictureRows(layout.width, layout.height, KeepsAlpha(layout.format)), tiff_(tiff),
          layout_(std::move(layout)),
          target_(KeepsAlpha(layout_.format) ? QImage::Format_ARGB32 : QImage::Format_RGB32),
          scanline_(static_cast<std::size_t>(TIFFScanlineSize64(tiff))) {
        if (layout_.viaRgba) {
            char message[1024];
            if (!TIFFRGBAImageBegin(&rgba_, tiff_, 1, message))
                Invalid();
            rgbaStarted_ = true;
            if (!rgba_.isContig || !rgba_.put.contig)
                Invalid();
        }
        if (layout_.tileWidth > 0) {
            tilesAcross_ =
                (static_cast<quint32>(Width()) + layout_.tileWidth - 1) / layout_.tileWidth;
            tiles_.resize(static_cast<std::size_t>(TIFFTileSize64(tiff)) * tilesAcross_);
        }
        if (layout_.format == QImage::Format_RGBX64)
            wide_.resize(std::size_t(Width()) * 4);
    }

    ~TiffRows() override {
        if (rgbaStarted_)
            TIFFRGBAImageEnd(&rgba_);
    }

    int ReadRow(QRgb* pixels) override {
        if (layout_.tileWidth > 0)
            CopyFromTiles();
        else if (TIFFReadScanline(tiff_, scanline_.data(), static_cast<uint32_t>(y_), 0) < 0)
            Invalid();
        Convert(pixels);
        return y_++;
    }

private:
    // Reads the row of tiles holding row y_ when it starts, and copies the
    // row's part of each into the scanline.
    void CopyFromTiles() {
        const auto y = static_cast<uint32_t>(y_);
        const std::size_t tileBytes = tiles_.size() / tilesAcross_;
        if (y % layout_.tileLength == 0)
            for (quint32 i = 0; i < tilesAcross_; ++i)
                if (TIFFReadTile(tiff_, tiles_.data() + i * tileBytes, i * layout_.tileWidth, y, 0,
                                 0) < 0)
                    Invalid();
        const auto tileRowBytes = static_cast<std::size_t>(TIFFTileRowSize64(tiff_));
        const std::size_t inTile = (y % layout_.tileLength) * tileRowBytes;
        for (quint32 i = 0; i < tilesAcross_; ++i) {
            const std::size_t at = i * tileRowBytes;
            std::memcpy(scanline_.data() + at, tiles_.data() + i * tileBytes + inTile,
                        std::min(tileRowBytes, scanline_.size() - at));
        }
    }

    void Convert(QRgb* pixels) {
        const int width = Width();
        QImage row;
        if (layout_.viaRgba) {
            auto* abgr = reinterpret_cast<uint32_t*>(pixels);
            rgba_.put.contig(&rgba_, abgr, 0, static_cast<uint32_t>(y_),
                             static_cast<uint32_t>(width), 1, 0, 0, scanline_.data());
            for (int x = 0; x < width; ++x)
                pixels[x] = FromAbgr(abgr[x]);
            if (layout_.format == target_)
                return;
            row = QImage(reinterpret_cast<const uchar*>(pixels), width, 1, layout_.format);
        } else if (layout_.format == QImage::Format_RGBX64) {
            const auto* rgb = reinterpret_cast<const quint16*>(scanline_.data());
            for (int x = 0; x < width; ++x) {
                std::copy_n(rgb + 3 * x, 3, wide_.data() + 4 * x);
                wide_[4 * x + 3] = 0xFFFF;
            }
            row = QImage(reinterpret_cast<const uchar*>(wide_.data()), width, 1, layout_.format);
        } else {
            row = QImage(scanline_.data(), width, 1, static_cast<qsizetype>(scanline_.size()),
                         layout_.format);
            row.setColorTable(layout_.colors);
        }
        const QImage converted = row.convertToFormat(target_);
        std::memcpy(pixels, converted.constScanLine(0), std::size_t(width) * sizeof(QRgb));
    }

    TIFF* tiff_;
    PageLayout layout_;
    QImage::Format target_;
    std::vector<uchar> scanline_;
    std::vector<uchar> tiles_;
    quint32 tilesAcross_ = 0;
    std::vector<quint16> wide_;
    TIFFRGBAImage rgba_{};
    bool rgbaStarted_ = false;
    int y_ = 0;
};

class TiffPages final : public PicturePages {
public:
    TiffPages(TIFF* tiff, std::vector<PageLayout> layouts)
        : tiff_(tiff), layouts_(std::move(layouts)) {}
    ~TiffPages() override { TIFFClose(tiff_); }
    TiffPages(const TiffPages&) = delete;
    TiffPages& operator=(const TiffPages&) = delete;

    int Count() const override { return static_cast<int>(layouts_.size()); }

    std::unique_ptr<PictureRows> Rows(int index) override {
        if (!TIFFSetDirectory(tiff_, static_cast<tdir_t>(index)))
            Invalid();
        const PageLayout& layout = layouts_[static_cast<std::size_t>(index)];
        std::unique_ptr<PictureRows> rows =
            layout.scaled
                ? OpenSampleRows(tiff_, layout.width, layout.height, KeepsAlpha(layout.format))
                : std::make_unique<TiffRows>(tiff_, layout);
        float resolution = 0;
        uint16_t unit = RESUNIT_INCH;
        TIFFGetFieldDefaulted(tiff_, TIFFTAG_RESOLUTIONUNIT, &unit);
        if (TIFFGetField(tiff_, TIFFTAG_XRESOLUTION, &resolution) && unit != RESUNIT_NONE)
            rows->SetDotsPerMetre(unit == RESUNIT_CENTIMETER ? resolution * 100.0
                                                             : resolution / 0.0254);
        PictureRows::Scale scale;
        float stated = 0;
        if (TIFFGetField(tiff_, TIFFTAG_XRESOLUTION, &stated))
            scale.x = stated;
        if (TIFFGetField(tiff_, TIFFTAG_YRESOLUTION, &stated))
            scale.y = stated;
        scale.unit = unit;
        if (const char* description = nullptr;
            TIFFGetField(tiff_, TIFFTAG_IMAGEDESCRIPTION, &description) && description)
            scale.description = QByteArray(description);
        rows->SetStatedScale(std::move(scale));
        uint32_t length = 0;
        void* profile = nullptr;
        if (TIFFGetField(tiff_, TIFFTAG_ICCPROFILE, &length, &profile) && profile) {
            PictureMetadata metadata;
            metadata.icc = QByteArray(static_cast<const char*>(profile), qsizetype(length));
            rows->SetMetadata(std::move(metadata));
        }
        return rows;
    }

private:
    TIFF* tiff_;
    std::vector<PageLayout> layouts_;
};

// The layout of every page Qt's reader counts, or none if one is read whole.
std::vector<PageLayout> Layouts(TIFF* tiff, quint64 fileBytes) {
    std::vector<PageLayout> layouts;
    do {
        layouts.push_back(Layout(tiff, fileBytes));
        if (layouts.back().format == QImage::Format_Invalid)
            return {};
    } while (TIFFReadDirectory(tiff));
    return layouts;
}

} // namespace

std::unique_ptr<PicturePages> OpenTiffPages(QIODevice& device) {
    const qint64 start = device.pos();
    TIFF* tiff = OpenTiff(device, "r");
    if (!tiff) {
        device.seek(start);
        return nullptr;
    }
    std::vector<PageLayout> layouts;
    try {
        layouts = Layouts(tiff, static_cast<quint64>(std::max<qint64>(0, device.size() - start)));
    } catch (...) {
        TIFFClose(tiff);
        throw;
    }
    if (layouts.empty()) {
        TIFFClose(tiff);
        device.seek(start);
        return nullptr;
    }
    return std::make_unique<TiffPages>(tiff, std::move(layouts));
}
