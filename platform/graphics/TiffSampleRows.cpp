#include "graphics/TiffSampleRows.h"

#include "core/Exception.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

template <typename T> T Tag(TIFF* tiff, ttag_t tag) {
    T value{};
    TIFFGetFieldDefaulted(tiff, tag, &value);
    return value;
}

[[noreturn]] void Unsupported(const QString& what) {
    throw Exception(QStringLiteral("TIFF pages of %1 are not supported").arg(what));
}

// IEEE half precision, which C++ has no type for before C++23.
float FromHalf(quint16 half) {
    const quint32 sign = quint32(half >> 15) << 31;
    const int exponent = (half >> 10) & 0x1F;
    const quint32 mantissa = half & 0x3FF;
    if (exponent == 0)
        return (sign ? -1.0f : 1.0f) * std::ldexp(float(mantissa), -24);
    if (exponent == 31)
        return mantissa ? NAN : (sign ? -INFINITY : INFINITY);
    return std::bit_cast<float>(sign | quint32(exponent + 112) << 23 | mantissa << 13);
}

int FromUnit(double value) {
    if (!(value > 0)) // NaN too
        return 0;
    return value >= 1 ? 255 : static_cast<int>(value * 255 + 0.5);
}

class SampleRows final : public PictureRows {
public:
    SampleRows(TIFF* tiff, int width, int height, bool alpha)
        : PictureRows(width, height, alpha), tiff_(tiff),
          samples_(Tag<uint16_t>(tiff, TIFFTAG_SAMPLESPERPIXEL)),
          bits_(Tag<uint16_t>(tiff, TIFFTAG_BITSPERSAMPLE)),
          floating_(Tag<uint16_t>(tiff, TIFFTAG_SAMPLEFORMAT) == SAMPLEFORMAT_IEEEFP),
          whiteIsZero_(Tag<uint16_t>(tiff, TIFFTAG_PHOTOMETRIC) == PHOTOMETRIC_MINISWHITE),
          colours_(Tag<uint16_t>(tiff, TIFFTAG_PHOTOMETRIC) == PHOTOMETRIC_RGB ? 3 : 1),
          apart_(Tag<uint16_t>(tiff, TIFFTAG_PLANARCONFIG) == PLANARCONFIG_SEPARATE),
          rowsPerStrip_(std::clamp<quint32>(Tag<uint32_t>(tiff, TIFFTAG_ROWSPERSTRIP), 1,
                                            static_cast<quint32>(height))),
          rowBytes_(static_cast<std::size_t>(TIFFScanlineSize64(tiff))),
          strips_(apart_ ? samples_ : 1, std::vector<uchar>(rowBytes_ * rowsPerStrip_)) {}

    int ReadRow(QRgb* pixels) override {
        const auto y = static_cast<uint32_t>(y_);
        if (y % rowsPerStrip_ == 0)
            for (std::size_t plane = 0; plane < strips_.size(); ++plane) {
                const tstrip_t strip = TIFFComputeStrip(tiff_, y, static_cast<tsample_t>(plane));
                const tmsize_t want =
                    tmsize_t(rowBytes_) * std::min<tmsize_t>(rowsPerStrip_, Height() - y_);
                if (TIFFReadEncodedStrip(tiff_, strip, strips_[plane].data(), want) < want)
                    throw Exception(QStringLiteral("TIFF image is not valid"));
            }
        const std::size_t at = (y % rowsPerStrip_) * rowBytes_;
        for (int x = 0; x < Width(); ++x) {
            int value[4] = {0, 0, 0, 255};
            for (int s = 0; s < samples_ && s < 4; ++s)
                value[s] = Sample(at, x, s);
            const int grey = whiteIsZero_ ? 255 - value[0] : value[0];
            const int alpha = HasAlpha() ? value[colours_] : 255;
            pixels[x] = colours_ == 3 ? qRgba(value[0], value[1], value[2], alpha)
                                      : qRgba(grey, grey, grey, alpha);
        }
        return y_++;
    }

private:
    // Sample s of pixel x, from the row starting at byte `at` of its strip.
    int Sample(std::size_t at, int x, int s) const {
        const std::size_t bytes = bits_ / 8;
        const std::size_t index = apart_ ? std::size_t(x) : std::size_t(x) * samples_ + s;
        const uchar* p = strips_[apart_ ? std::size_t(s) : 0].data() + at + index * bytes;
        if (floating_) {
            switch (bits_) {
            case 16:
                return FromUnit(FromHalf(Load<quint16>(p)));
            case 32:
                return FromUnit(Load<float>(p));
            default:
                return FromUnit(Load<double>(p));
            }
        }
        // Signed: the type's range onto 0 to 255.
        switch (bits_) {
        case 8:
            return Load<qint8>(p) + 128;
        case 16:
            return static_cast<int>((Load<qint16>(p) + 32768) / 257);
        default:
            return static_cast<int>((qint64(Load<qint32>(p)) + 2147483648LL) / 16843009LL);
        }
    }

    // libtiff gives samples in the machine's byte order.
    template <typename T> static T Load(const uchar* p) {
        T value;
        std::memcpy(&value, p, sizeof value);
        return value;
    }

    TIFF* tiff_;
    int samples_;
    int bits_;
    bool floating_;
    bool whiteIsZero_;
    int colours_;
    bool apart_;
    quint32 rowsPerStrip_;
    std::size_t rowBytes_;
    std::vector<std::vector<uchar>> strips_;
    int y_ = 0;
};

} // namespace

SampleLayout ScaledSamples(TIFF* tiff) {
    const auto format = Tag<uint16_t>(tiff, TIFFTAG_SAMPLEFORMAT);
    const auto bits = Tag<uint16_t>(tiff, TIFFTAG_BITSPERSAMPLE);
    const bool floating = format == SAMPLEFORMAT_IEEEFP;
    if (!floating && format != SAMPLEFORMAT_INT)
        return {};
    const QString kind = floating ? QStringLiteral("%1-bit floating-point samples").arg(bits)
                                  : QStringLiteral("%1-bit signed samples").arg(bits);
    if (floating ? (bits != 16 && bits != 32 && bits != 64)
                 : (bits != 8 && bits != 16 && bits != 32))
        Unsupported(kind);
    uint16_t photometric = 0;
    TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric);
    const auto samples = Tag<uint16_t>(tiff, TIFFTAG_SAMPLESPERPIXEL);
    const int colours = photometric == PHOTOMETRIC_RGB ? 3 : 1;
    const bool grey =
        photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE;
    if ((!grey && photometric != PHOTOMETRIC_RGB) || samples < colours || samples > colours + 1)
        Unsupported(kind + QStringLiteral(" other than grey or RGB"));
    if (TIFFIsTiled(tiff))
        Unsupported(kind + QStringLiteral(" in tiles"));
    return {true, samples == colours + 1};
}

std::unique_ptr<PictureRows> OpenSampleRows(TIFF* tiff, int width, int height, bool alpha) {
    return std::make_unique<SampleRows>(tiff, width, height, alpha);
}
