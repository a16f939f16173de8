#include "core/Exception.h"
#include "graphics/BitmapAllocation.h"
#include "graphics/BmpFormat.h"

#include <QtEndian>
#include <bit>
#include <vector>

namespace {

// One colour channel of a masked 16- or 32-bit pixel, scaled to 8 bits by
// repeating its bits, so that a full channel of any width gives 255 and white
// stays exactly white.
class MaskedChannel {
public:
    explicit MaskedChannel(quint32 mask)
        : mask_(mask), shift_(mask == 0 ? 0 : std::countr_zero(mask)),
          bits_(mask == 0 ? 0 : 32 - std::countl_zero(mask >> shift_)) {}

    quint32 operator()(quint32 pixel) const {
        // A channel without bits has nothing to repeat.
        if (bits_ == 0)
            return 0;
        const quint32 value = (pixel & mask_) >> shift_;
        if (bits_ >= 8)
            return value >> (bits_ - 8);
        quint32 scaled = 0;
        for (int filled = 0; filled < 8; filled += bits_)
            scaled = (scaled << bits_) | value;
        const int overshoot = (8 + bits_ - 1) / bits_ * bits_ - 8;
        return scaled >> overshoot;
    }

private:
    quint32 mask_;
    int shift_;
    int bits_;
};

class PixelConverter {
public:
    explicit PixelConverter(const BmpHeader& header)
        : header_(header), red_(header.masks[0]), green_(header.masks[1]), blue_(header.masks[2]),
          plainRgb32_(header.bitCount == 32 &&
                      header.masks == std::array<quint32, 3>{0xFF0000, 0x00FF00, 0x0000FF}) {
        // Every 16-bit value converted once beats three channel scalings
        // per pixel on large pictures.
        if (header.bitCount == 16) {
            table16_.resize(0x10000);
            for (quint32 value = 0; value < 0x10000; ++value)
                table16_[value] = Masked(value);
        }
    }

    void Row(const uchar* in, QRgb* out, qint64 width) const {
        switch (header_.bitCount) {
        case 1:
            for (qint64 x = 0; x < width; ++x)
                out[x] = Indexed((in[x / 8] >> (7 - x % 8)) & 1);
            return;
        case 4:
            for (qint64 x = 0; x < width; ++x)
                out[x] = Indexed(x % 2 == 0 ? in[x / 2] >> 4 : in[x / 2] & 0x0F);
            return;
        case 8:
            for (qint64 x = 0; x < width; ++x)
                out[x] = Indexed(in[x]);
            return;
        case 16:
            for (qint64 x = 0; x < width; ++x)
                out[x] = table16_[qFromLittleEndian<quint16>(in + 2 * x)];
            return;
        case 24:
            for (qint64 x = 0; x < width; ++x)
                out[x] = qRgb(in[3 * x + 2], in[3 * x + 1], in[3 * x]);
            return;
        case 32:
            if (plainRgb32_) {
                for (qint64 x = 0; x < width; ++x)
                    out[x] = 0xFF000000u | qFromLittleEndian<quint32>(in + 4 * x);
                return;
            }
            for (qint64 x = 0; x < width; ++x)
                out[x] = Masked(qFromLittleEndian<quint32>(in + 4 * x));
            return;
        }
    }

    // Indices past the end of the colour table show black.
    QRgb Indexed(qsizetype index) const {
        return index < header_.palette.size() ? header_.palette[index] : qRgb(0, 0, 0);
    }

private:
    QRgb Masked(quint32 pixel) const {
        return qRgb(static_cast<int>(red_(pixel)), static_cast<int>(green_(pixel)),
                    static_cast<int>(blue_(pixel)));
    }

    const BmpHeader& header_;
    MaskedChannel red_;
    MaskedChannel green_;
    MaskedChannel blue_;
    bool plainRgb32_;
    std::vector<QRgb> table16_;
};

QImage DecodeUncompressed(const BmpHeader& header, QIODevice& device) {
    const qint64 stride = BmpStride(header.width, header.bitCount);
    if (device.size() - header.pixelOffset < stride * header.height)
        throw Exception(QStringLiteral("Stream read error"));
    QImage image = AllocateBitmap(header.width, header.height);
    if (image.isNull())
        return image;
    if (!device.seek(header.pixelOffset))
        throw Exception(QStringLiteral("Stream read error"));
    const PixelConverter converter(header);
    std::vector<uchar> row(static_cast<std::size_t>(stride));
    for (qint64 fileRow = 0; fileRow < header.height; ++fileRow) {
        if (device.read(reinterpret_cast<char*>(row.data()), stride) != stride)
            throw Exception(QStringLiteral("Stream read error"));
        const qint64 y = header.topDown ? fileRow : header.height - 1 - fileRow;
        converter.Row(row.data(), reinterpret_cast<QRgb*>(image.scanLine(static_cast<int>(y))),
                      header.width);
    }
    return image;
}

// Run-length encoded rows, bottom-up. Pixels the runs skip keep colour 0,
// and a stream that ends early leaves the rest that way too.
class RleDecoder {
public:
    RleDecoder(const BmpHeader& header, QImage& image)
        : converter_(header), image_(image), nibbles_(header.bitCount == 4) {}

    void Decode(const QByteArray& data) {
        const auto* bytes = reinterpret_cast<const uchar*>(data.constData());
        const qsizetype size = data.size();
        qsizetype pos = 0;
        while (pos + 1 < size && row_ < image_.height()) {
            const int count = bytes[pos];
            const int value = bytes[pos + 1];
            pos += 2;
            if (count > 0) {
                for (int i = 0; i < count; ++i)
                    Put(nibbles_ ? (i % 2 == 0 ? value >> 4 : value & 0x0F) : value);
                continue;
            }
            switch (value) {
            case 0: // end of line
                x_ = 0;
                ++row_;
                break;
            case 1: // end of bitmap
                return;
            case 2: // delta
                if (pos + 1 >= size)
                    return;
                x_ += bytes[pos];
                row_ += bytes[pos + 1];
                pos += 2;
                break;
            default: { // a literal run of `value` pixels, padded to 16 bits
                const qsizetype length = nibbles_ ? (value + 1) / 2 : value;
                if (pos + length > size)
                    return;
                for (int i = 0; i < value; ++i)
                    Put(nibbles_
                            ? (i % 2 == 0 ? bytes[pos + i / 2] >> 4 : bytes[pos + i / 2] & 0x0F)
                            : bytes[pos + i]);
                pos += length + length % 2;
            }
            }
        }
    }

private:
    void Put(int index) {
        if (x_ < image_.width() && row_ < image_.height()) {
            const int y = image_.height() - 1 - static_cast<int>(row_);
            reinterpret_cast<QRgb*>(image_.scanLine(y))[x_] = converter_.Indexed(index);
        }
        ++x_;
    }

    PixelConverter converter_;
    QImage& image_;
    bool nibbles_;
    qint64 x_ = 0;
    qint64 row_ = 0;
};

QImage DecodeRle(const BmpHeader& header, QIODevice& device) {
    QImage image = AllocateBitmap(header.width, header.height);
    if (image.isNull())
        return image;
    const PixelConverter converter(header);
    image.fill(converter.Indexed(0));
    if (!device.seek(header.pixelOffset))
        return image;
    const qint64 available = device.size() - header.pixelOffset;
    const qint64 length =
        header.pixelBytes > 0 ? std::min(header.pixelBytes, available) : available;
    RleDecoder(header, image).Decode(device.read(length));
    return image;
}

} // namespace

QImage DecodeBmpPixels(const BmpHeader& header, QIODevice& device) {
    return header.compression == BmpHeader::Compression::None ? DecodeUncompressed(header, device)
                                                              : DecodeRle(header, device);
}
