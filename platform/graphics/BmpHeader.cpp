#include "core/Exception.h"
#include "graphics/BmpFormat.h"

#include <QtEndian>

namespace {

constexpr int FileHeaderSize = 14;
constexpr int CoreHeaderSize = 12;
// The shortest information header beyond the core one (OS/2 2.x) and the
// longest (version 5).
constexpr int MinInfoHeaderSize = 16;
constexpr int MaxInfoHeaderSize = 124;
// Where the colour masks sit in headers long enough to hold them.
constexpr int MasksInHeaderSize = 52;

enum : quint32 { BiRgb = 0, BiRle8 = 1, BiRle4 = 2, BiBitfields = 3, BiAlphaBitfields = 6 };

[[noreturn]] void Invalid() {
    throw Exception(QStringLiteral("Bitmap image is not valid"));
}

QByteArray ReadExactly(QIODevice& device, qint64 size) {
    QByteArray bytes = device.read(size);
    if (bytes.size() != size)
        throw Exception(QStringLiteral("Stream read error"));
    return bytes;
}

quint16 U16(const QByteArray& bytes, int at) {
    return qFromLittleEndian<quint16>(bytes.data() + at);
}
quint32 U32(const QByteArray& bytes, int at) {
    return qFromLittleEndian<quint32>(bytes.data() + at);
}
qint32 I32(const QByteArray& bytes, int at) {
    return qFromLittleEndian<qint32>(bytes.data() + at);
}

bool IsKnownBitCount(int bitCount) {
    return bitCount == 1 || bitCount == 4 || bitCount == 8 || bitCount == 16 || bitCount == 24 ||
           bitCount == 32;
}

std::array<quint32, 3> DefaultMasks(int bitCount) {
    if (bitCount == 16)
        return {0x7C00, 0x03E0, 0x001F};
    return {0xFF0000, 0x00FF00, 0x0000FF};
}

QList<QRgb> ReadPalette(QIODevice& device, qint64 colorsUsed, int bitCount, int entrySize) {
    const qint64 maxColors = qint64(1) << bitCount;
    const qint64 count = colorsUsed == 0 || colorsUsed > maxColors ? maxColors : colorsUsed;
    const QByteArray bytes = ReadExactly(device, count * entrySize);
    QList<QRgb> palette;
    palette.reserve(count);
    for (qint64 i = 0; i < count; ++i) {
        const auto* entry = reinterpret_cast<const uchar*>(bytes.data() + i * entrySize);
        palette.append(qRgb(entry[2], entry[1], entry[0]));
    }
    return palette;
}

} // namespace

BmpHeader ReadBmpHeader(QIODevice& device, void (*checkSize)(qint64, qint64)) {
    const QByteArray fileHeader = ReadExactly(device, FileHeaderSize);
    if (fileHeader[0] != 'B' || fileHeader[1] != 'M')
        Invalid();
    const quint32 announcedOffset = U32(fileHeader, 10);

    const quint32 infoSize = U32(ReadExactly(device, 4), 0);
    const bool core = infoSize == CoreHeaderSize;
    if (!core && (infoSize < MinInfoHeaderSize || infoSize > MaxInfoHeaderSize))
        Invalid();
    // Fields a short header leaves out read as 0, which is what they default to.
    QByteArray info = QByteArray(4, '\0') + ReadExactly(device, infoSize - 4);
    info.resize(MaxInfoHeaderSize, '\0');

    BmpHeader header;
    quint32 compression = BiRgb;
    qint64 colorsUsed = 0;
    if (core) {
        header.width = U16(info, 4);
        header.height = U16(info, 6);
        header.bitCount = U16(info, 10);
    } else {
        header.width = I32(info, 4);
        header.height = I32(info, 8);
        header.bitCount = U16(info, 14);
        compression = U32(info, 16);
        header.pixelBytes = U32(info, 20);
        header.dotsPerMetre = I32(info, 24);
        colorsUsed = U32(info, 32);
    }
    if (header.height < 0) {
        header.topDown = true;
        header.height = -header.height;
    }
    if (header.width < 0 || !IsKnownBitCount(header.bitCount))
        Invalid();

    header.masks = DefaultMasks(header.bitCount);
    switch (compression) {
    case BiRgb:
        break;
    case BiRle8:
    case BiRle4:
        if (header.bitCount != (compression == BiRle8 ? 8 : 4) || header.topDown)
            Invalid();
        header.compression =
            compression == BiRle8 ? BmpHeader::Compression::Rle8 : BmpHeader::Compression::Rle4;
        break;
    case BiBitfields:
    case BiAlphaBitfields: {
        if (header.bitCount != 16 && header.bitCount != 32)
            Invalid();
        // Headers shorter than version 2 keep the masks right behind them.
        const bool masksFollow = infoSize < MasksInHeaderSize;
        const QByteArray masks =
            masksFollow ? ReadExactly(device, compression == BiAlphaBitfields ? 16 : 12)
                        : info.mid(40, 12);
        header.masks = {U32(masks, 0), U32(masks, 4), U32(masks, 8)};
        break;
    }
    default:
        Invalid();
    }
    checkSize(header.width, header.height);

    if (header.bitCount <= 8)
        header.palette = ReadPalette(device, colorsUsed, header.bitCount, core ? 3 : 4);
    // Some writers leave the offset 0 or point it into the headers; the
    // pixels then follow the colour table.
    header.pixelOffset = std::max<qint64>(announcedOffset, device.pos());
    return header;
}
