/*
 * Checks an icon's directory by hand before Qt's ICO reader decodes the picture, so that a file
 * cut short and a file that is no icon fail with different messages.
 */
#include "graphics/IconReader.h"

#include "core/Exception.h"

#include <QBuffer>
#include <QImageReader>
#include <QtEndian>

namespace {

constexpr int DirectoryHeaderSize = 6;
constexpr int DirectoryEntrySize = 16;
constexpr quint16 IconType = 1;

[[noreturn]] void Invalid() {
    throw Exception(QStringLiteral("Icon image is not valid"));
}

} // namespace

QImage ReadIcon(const QByteArray& bytes) {
    if (bytes.size() < DirectoryHeaderSize)
        throw Exception(QStringLiteral("Stream read error"));
    const auto* data = reinterpret_cast<const uchar*>(bytes.constData());
    const quint16 reserved = qFromLittleEndian<quint16>(data);
    const quint16 type = qFromLittleEndian<quint16>(data + 2);
    const quint16 count = qFromLittleEndian<quint16>(data + 4);
    if (reserved != 0 || type != IconType || count == 0)
        Invalid();
    // The 16-bit count is promoted to int, so even 65535 entries ask for 6 + 65535 * 16 = 1048566
    // bytes without overflow; an icon of two images needs 38.
    if (bytes.size() < DirectoryHeaderSize + count * DirectoryEntrySize)
        throw Exception(QStringLiteral("Stream read error"));

    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "ico");
    QImage image = reader.read();
    if (image.isNull())
        Invalid();
    return image;
}
