#include "BmpBuilder.h"

QByteArray InfoHeader(int width, int height, int bitCount, int compression, int colorsUsed,
                      int headerSize) {
    ByteWriter header;
    header.U32({headerSize, width, height}).U16({1, bitCount});
    header.U32({compression, 0, 0, 0, colorsUsed, 0});
    QByteArray bytes = header.Bytes();
    bytes.resize(headerSize, '\0');
    return bytes;
}

QByteArray CoreHeader(int width, int height, int bitCount) {
    return ByteWriter().U32({12}).U16({width, height, 1, bitCount}).Bytes();
}

QByteArray BuildBmp(const BmpParts& parts) {
    const auto offset = 14 + parts.infoHeader.size() + parts.masksAndPalette.size();
    const auto total = offset + parts.pixels.size();
    return ByteWriter()
        .U8({'B', 'M'})
        .U32({total})
        .U16({0, 0})
        .U32({offset})
        .Raw(parts.infoHeader)
        .Raw(parts.masksAndPalette)
        .Raw(parts.pixels)
        .Bytes();
}
