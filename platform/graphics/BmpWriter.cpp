#include "graphics/BmpWriter.h"

#include "core/Exception.h"

#include <QtEndian>
#include <cstring>
#include <limits>
#include <vector>

namespace {

constexpr int FileHeaderSize = 14;
constexpr int InfoHeaderSize = 40;
constexpr int HeadersSize = FileHeaderSize + InfoHeaderSize;

void Put16(char*& out, quint16 value) {
    qToLittleEndian(value, out);
    out += 2;
}

void Put32(char*& out, quint32 value) {
    qToLittleEndian(value, out);
    out += 4;
}

// Uncompressed headers; a colour table of `colours` entries follows them.
QByteArray Headers(int width, int height, int bitCount, quint32 pixelBytes, int dotsPerMetre = 0,
                   int colours = 0) {
    const int offset = HeadersSize + 4 * colours;
    QByteArray bytes(HeadersSize, Qt::Uninitialized);
    char* out = bytes.data();
    *out++ = 'B';
    *out++ = 'M';
    Put32(out, offset + pixelBytes);
    Put16(out, 0);
    Put16(out, 0);
    Put32(out, offset);
    Put32(out, InfoHeaderSize);
    Put32(out, static_cast<quint32>(width));
    Put32(out, static_cast<quint32>(height));
    Put16(out, 1); // planes
    Put16(out, static_cast<quint16>(bitCount));
    Put32(out, 0); // BI_RGB
    Put32(out, pixelBytes);
    Put32(out, static_cast<quint32>(dotsPerMetre)); // horizontal resolution
    Put32(out, static_cast<quint32>(dotsPerMetre)); // vertical resolution
    Put32(out, static_cast<quint32>(colours));      // colours used
    Put32(out, static_cast<quint32>(colours));      // important colours
    return bytes;
}

} // namespace

// The file header keeps the total size in 32 bits.
void CheckBmpSize(int width, int height, int bitCount) {
    const qint64 rowBytes = (qint64(width) * bitCount + 31) / 32 * 4;
    const qint64 colourTable = bitCount <= 8 ? 4 << bitCount : 0;
    if (HeadersSize + colourTable + rowBytes * height > std::numeric_limits<quint32>::max())
        throw Exception(
            QStringLiteral("Bitmap too large to save as BMP (%1x%2)").arg(width).arg(height));
}

namespace {

// 32-bit rows in the order `fromTop` says, each written at its place: bottom-up in the file.
bool WriteRgbRows(int width, int height, bool fromTop, QIODevice& device,
                  const std::function<void(int, QRgb*)>& fillRow) {
    if (width == 0 || height == 0)
        return true;
    const qint64 rowBytes = qint64(width) * 4;
    const qint64 pixelBytes = rowBytes * height;
    CheckBmpSize(width, height, 32);
    if (device.write(Headers(width, height, 32, static_cast<quint32>(pixelBytes))) != HeadersSize)
        return false;
    std::vector<QRgb> pixels(static_cast<std::size_t>(width));
    std::vector<char> row(static_cast<std::size_t>(rowBytes));
    for (int i = 0; i < height; ++i) {
        const int y = fromTop ? i : height - 1 - i;
        fillRow(y, pixels.data());
        char* out = row.data();
        // The file wants B, G, R and a zero byte: 0x00RRGGBB little-endian.
        for (const QRgb pixel : pixels)
            Put32(out, pixel & 0x00FFFFFFu);
        if ((fromTop && !device.seek(HeadersSize + rowBytes * (height - 1 - y))) ||
            device.write(row.data(), rowBytes) != rowBytes)
            return false;
    }
    return true;
}

} // namespace

bool WriteBmpRows(int width, int height, QIODevice& device,
                  const std::function<void(int, QRgb*)>& fillRow) {
    return WriteRgbRows(width, height, false, device, fillRow);
}

bool WriteBmpRowsFromTop(int width, int height, QIODevice& device,
                         const std::function<void(int, QRgb*)>& fillRow) {
    return WriteRgbRows(width, height, true, device, fillRow);
}

bool WriteMonoBmpRows(int width, int height, int dotsPerMetre, QIODevice& device,
                      const std::function<void(int, uchar*)>& fillRow) {
    if (width == 0 || height == 0)
        return true;
    const qint64 rowBytes = (qint64(width) + 31) / 32 * 4;
    const qint64 pixelBytes = rowBytes * height;
    CheckBmpSize(width, height, 1);
    // Black, then white, each as B, G, R and a zero byte.
    const QByteArray headers =
        Headers(width, height, 1, static_cast<quint32>(pixelBytes), dotsPerMetre, 2) +
        QByteArray::fromRawData("\0\0\0\0\xFF\xFF\xFF\0", 8);
    if (device.write(headers) != headers.size())
        return false;
    std::vector<char> row(static_cast<std::size_t>(rowBytes));
    for (int y = height - 1; y >= 0; --y) {
        fillRow(y, reinterpret_cast<uchar*>(row.data()));
        if (device.write(row.data(), rowBytes) != rowBytes)
            return false;
    }
    return true;
}
