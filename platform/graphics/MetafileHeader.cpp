#include "graphics/MetafileHeader.h"

#include "core/Exception.h"

#include <QtEndian>
#include <cmath>
#include <cstdlib>

namespace {

constexpr int ScreenDpi = 96;
// Larger than any screen; a size beyond it comes from a corrupt header.
constexpr int MaxSide = 1 << 20;

constexpr quint32 EmrHeader = 1;
constexpr quint32 EmfSignature = 0x464D4520; // " EMF"
constexpr int EmfHeaderSize = 88;

constexpr quint32 PlaceableKey = 0x9AC6CDD7;
constexpr int PlaceableHeaderSize = 22;
constexpr int WmfHeaderSize = 18;
constexpr quint16 WmfHeaderWords = 9;
constexpr quint16 MetaSetWindowExt = 0x020C;

[[noreturn]] void Invalid() {
    throw Exception(QStringLiteral("Metafile is not valid"));
}
[[noreturn]] void TooShort() {
    throw Exception(QStringLiteral("Stream read error"));
}

class Reader {
public:
    explicit Reader(const QByteArray& bytes)
        : data_(reinterpret_cast<const uchar*>(bytes.constData())), size_(bytes.size()) {}
    qsizetype Size() const { return size_; }
    quint16 U16(qsizetype at) const { return qFromLittleEndian<quint16>(data_ + at); }
    qint16 I16(qsizetype at) const { return qFromLittleEndian<qint16>(data_ + at); }
    quint32 U32(qsizetype at) const { return qFromLittleEndian<quint32>(data_ + at); }
    qint32 I32(qsizetype at) const { return qFromLittleEndian<qint32>(data_ + at); }

private:
    const uchar* data_;
    qsizetype size_;
};

QSize Checked(double width, double height) {
    if (!(width >= 0 && height >= 0 && width <= MaxSide && height <= MaxSide))
        Invalid();
    return {static_cast<int>(std::lround(width)), static_cast<int>(std::lround(height))};
}

QSize EnhancedSize(const Reader& in) {
    if (in.Size() < EmfHeaderSize)
        TooShort();
    if (in.U32(40) != EmfSignature)
        Invalid();
    // The frame is in hundredths of a millimetre; the reference device's
    // size in pixels and millimetres turns it into pixels.
    const double frameWidth = double(in.I32(32)) - in.I32(24);
    const double frameHeight = double(in.I32(36)) - in.I32(28);
    const qint32 devicePixelsX = in.I32(72), devicePixelsY = in.I32(76);
    const qint32 deviceMmX = in.I32(80), deviceMmY = in.I32(84);
    if (devicePixelsX > 0 && devicePixelsY > 0 && deviceMmX > 0 && deviceMmY > 0)
        return Checked(frameWidth * devicePixelsX / (deviceMmX * 100.0),
                       frameHeight * devicePixelsY / (deviceMmY * 100.0));
    // Without a reference device the bounds, inclusive and in pixels, do.
    return Checked(double(in.I32(16)) - in.I32(8) + 1, double(in.I32(20)) - in.I32(12) + 1);
}

bool IsWindowsHeader(const Reader& in, qsizetype at) {
    const quint16 type = in.U16(at);
    return (type == 1 || type == 2) && in.U16(at + 2) == WmfHeaderWords;
}

// The player allocates a buffer of the largest record the header announces,
// so a corrupt one could ask for gigabytes; no record is larger than the file.
bool LargestRecordFits(const Reader& in, qsizetype at) {
    return qint64(in.U32(at + 12)) * 2 <= in.Size() - at;
}

// A metafile without the placeable header only knows its size from the
// window extent it sets; the first one found is taken as pixels.
QRect WindowExtent(const Reader& in) {
    qsizetype at = WmfHeaderSize;
    while (at + 6 <= in.Size()) {
        const qint64 words = in.U32(at);
        if (words < 3)
            break;
        if (in.U16(at + 4) == MetaSetWindowExt && at + 10 <= in.Size())
            return QRect(QPoint(0, 0), Checked(std::abs(in.I16(at + 8)), std::abs(in.I16(at + 6))));
        at += words * 2;
    }
    return {};
}

} // namespace

MetafileHeader ReadMetafileHeader(const QByteArray& bytes) {
    const Reader in(bytes);
    if (in.Size() < 4)
        Invalid();
    MetafileHeader header;
    if (in.U32(0) == EmrHeader) {
        header.format = MetafileHeader::Format::Enhanced;
        header.size = EnhancedSize(in);
        return header;
    }
    header.format = MetafileHeader::Format::Windows;
    if (in.U32(0) == PlaceableKey) {
        if (in.Size() < PlaceableHeaderSize + WmfHeaderSize)
            TooShort();
        const int unitsPerInch = in.U16(14);
        if (unitsPerInch == 0 || !IsWindowsHeader(in, PlaceableHeaderSize) ||
            !LargestRecordFits(in, PlaceableHeaderSize))
            Invalid();
        const double scale = double(ScreenDpi) / unitsPerInch;
        header.size = Checked(std::abs(in.I16(10) - in.I16(6)) * scale,
                              std::abs(in.I16(12) - in.I16(8)) * scale);
        header.logicalFrame = QRect(QPoint(in.I16(6), in.I16(8)), QPoint(in.I16(10), in.I16(12)))
                                  .normalized()
                                  .adjusted(0, 0, -1, -1);
        header.unitsPerInch = unitsPerInch;
        return header;
    }
    if (!IsWindowsHeader(in, 0))
        Invalid();
    if (in.Size() < WmfHeaderSize)
        TooShort();
    if (!LargestRecordFits(in, 0))
        Invalid();
    header.logicalFrame = WindowExtent(in);
    header.size = header.logicalFrame.size();
    return header;
}
