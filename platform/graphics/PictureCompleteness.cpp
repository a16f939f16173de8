#include "graphics/PictureCompleteness.h"

#include <QSet>
#include <QtEndian>
#include <optional>

namespace {

// Reads at absolute offsets and puts the device back where it was.
class At {
public:
    explicit At(QIODevice& device) : device_(device), start_(device.pos()), size_(device.size()) {}
    ~At() { device_.seek(start_); }
    At(const At&) = delete;
    At& operator=(const At&) = delete;

    qint64 Size() const { return size_; }

    QByteArray Read(qint64 offset, qint64 length) {
        if (offset < 0 || length < 0 || offset > size_ || !device_.seek(offset))
            return {};
        return device_.read(std::min(length, size_ - offset));
    }

    // The file's end without the padding some writers leave after the data.
    qint64 EndWithoutPadding() {
        qint64 end = size_;
        for (QByteArray tail; end > 0; end -= tail.size()) {
            tail = Read(std::max<qint64>(0, end - 4096), std::min<qint64>(end, 4096));
            qsizetype i = tail.size();
            while (i > 0 && tail[i - 1] == '\0')
                --i;
            if (i > 0)
                return end - (tail.size() - i);
        }
        return 0;
    }

private:
    QIODevice& device_;
    qint64 start_;
    qint64 size_;
};

quint64 Unsigned(const QByteArray& bytes, qsizetype at, int width, bool bigEndian) {
    quint64 value = 0;
    for (int i = 0; i < width; ++i) {
        const auto byte = static_cast<quint8>(bytes[at + (bigEndian ? i : width - 1 - i)]);
        value = value << 8 | byte;
    }
    return value;
}

QString EndsBefore(const char* format, qint64 needed, qint64 size, const QString& what) {
    return QStringLiteral("%1 image is truncated: %2 needs %3 bytes, but the file ends at byte %4")
        .arg(QLatin1String(format), what)
        .arg(needed)
        .arg(size);
}

QString Marker(At& file, const char* format, QByteArrayView marker, const char* name) {
    const qint64 end = file.EndWithoutPadding();
    if (file.Read(end - marker.size(), marker.size()) == marker)
        return {};
    return QStringLiteral("%1 image is truncated: the file ends at byte %2 without its %3")
        .arg(QLatin1String(format))
        .arg(file.Size())
        .arg(QLatin1String(name));
}

std::optional<int> TypeSize(quint64 type) {
    switch (type) {
    case 1:
    case 2:
    case 6:
    case 7:
        return 1; // bytes, text
    case 3:
    case 8:
        return 2; // shorts
    case 4:
    case 9:
    case 11:
    case 13:
        return 4; // longs, floats, IFDs
    case 5:
    case 10:
    case 12:
    case 16:
    case 17:
    case 18:
        return 8;
    default:
        return std::nullopt;
    }
}

// Every directory, out-of-line value, strip and tile of every page must lie
// within the file. libtiff recovers from most that do not with a warning, so
// we walk the structure ourselves.
QString TiffTruncation(At& file) {
    const QByteArray header = file.Read(0, 16);
    if (header.size() < 8)
        return EndsBefore("TIFF", 8, file.Size(), QStringLiteral("its header"));
    const bool big = header[0] == 'M';
    const bool bigTiff = Unsigned(header, 2, 2, big) == 43;
    const int offsetWidth = bigTiff ? 8 : 4;
    const int countWidth = bigTiff ? 8 : 2;
    const int entryWidth = bigTiff ? 20 : 12;
    quint64 next = bigTiff ? Unsigned(header, 8, 8, big) : Unsigned(header, 4, 4, big);
    const auto size = static_cast<quint64>(file.Size());
    QSet<quint64> seen;
    for (int page = 1; next != 0; ++page) {
        const QString where = QStringLiteral("page %1").arg(page);
        if (seen.contains(next))
            break; // a loop of directories: the readers stop there too
        seen.insert(next);
        const QByteArray count = file.Read(static_cast<qint64>(next), countWidth);
        if (count.size() < countWidth)
            return EndsBefore("TIFF", qint64(next) + countWidth, file.Size(), where);
        const quint64 entries = Unsigned(count, 0, countWidth, big);
        const quint64 length = entries * entryWidth + offsetWidth;
        if (entries > 1'000'000 || next + countWidth + length > size)
            return EndsBefore("TIFF", qint64(next + countWidth + length), file.Size(), where);
        const QByteArray ifd = file.Read(static_cast<qint64>(next + countWidth), qint64(length));
        // Where each strip or tile starts, and its length.
        struct Values {
            QByteArray bytes;
            int width = 0;
            quint64 operator()(qsizetype i, bool big) const {
                return Unsigned(bytes, i * width, width, big);
            }
        } starts, lengths;
        for (quint64 e = 0; e < entries; ++e) {
            const qsizetype at = static_cast<qsizetype>(e * entryWidth);
            const quint64 tag = Unsigned(ifd, at, 2, big);
            const std::optional<int> width = TypeSize(Unsigned(ifd, at + 2, 2, big));
            const quint64 n = Unsigned(ifd, at + 4, offsetWidth, big);
            if (!width || n > (quint64(1) << 40))
                continue;
            const quint64 bytes = n * quint64(*width);
            const bool pieces = tag == 273 || tag == 279 || tag == 324 || tag == 325;
            const qsizetype valueAt = at + 4 + offsetWidth;
            QByteArray value;
            if (bytes <= quint64(offsetWidth)) {
                value = ifd.mid(valueAt, qsizetype(bytes));
            } else {
                const quint64 offset = Unsigned(ifd, valueAt, offsetWidth, big);
                if (offset + bytes > size)
                    return EndsBefore("TIFF", qint64(offset + bytes), file.Size(),
                                      QStringLiteral("%1's tag %2").arg(where).arg(tag));
                if (pieces)
                    value = file.Read(qint64(offset), qint64(bytes));
            }
            if (tag == 273 || tag == 324)
                starts = {value, *width};
            else if (tag == 279 || tag == 325)
                lengths = {value, *width};
        }
        if (starts.width > 0 && lengths.width > 0) {
            const qsizetype pieces =
                std::min(starts.bytes.size() / starts.width, lengths.bytes.size() / lengths.width);
            for (qsizetype i = 0; i < pieces; ++i)
                if (starts(i, big) + lengths(i, big) > size)
                    return EndsBefore("TIFF", qint64(starts(i, big) + lengths(i, big)), file.Size(),
                                      QStringLiteral("%1's image data").arg(where));
        }
        next = Unsigned(ifd, qsizetype(entries * entryWidth), offsetWidth, big);
    }
    return {};
}

// A JPEG's header states its size, and the coded data must hold at least
// one bit per 8x8 block of its fullest component: sequential Huffman coding
// spends at least two (a DC and an end-of-block code), a progressive file's
// first DC scan at least one. A file of a few bytes claiming a gigapixel is
// caught here, before the decoder makes up the rest. Arithmetic coding has
// no such floor.
QString JpegTruncation(At& file) {
    qint64 at = 2;
    for (int segments = 0; segments < 4096; ++segments) {
        const QByteArray marker = file.Read(at, 9);
        if (marker.size() < 4 || static_cast<quint8>(marker[0]) != 0xFF)
            return {};
        const auto code = static_cast<quint8>(marker[1]);
        if (code == 0xFF) { // fill byte
            ++at;
            continue;
        }
        if (code == 0xDA || code == 0xD9)
            return {};
        const bool huffmanFrame = code == 0xC0 || code == 0xC1 || code == 0xC2;
        if (huffmanFrame && marker.size() == 9) {
            const quint64 height = Unsigned(marker, 5, 2, true);
            const quint64 width = Unsigned(marker, 7, 2, true);
            const qint64 needed = at + qint64(((width + 7) / 8) * ((height + 7) / 8) / 8);
            if (needed <= file.Size())
                return {};
            return QStringLiteral("JPEG image is truncated: its %1x%2 pixels need at least %3 "
                                  "bytes, but the file ends at byte %4")
                .arg(width)
                .arg(height)
                .arg(needed)
                .arg(file.Size());
        }
        at += 2 + qint64(Unsigned(marker, 2, 2, true));
    }
    return {};
}

// A size the header states against the file's.
QString Announced(At& file, const char* format, qint64 needed) {
    return needed > file.Size()
               ? EndsBefore(format, needed, file.Size(), QStringLiteral("its header"))
               : QString();
}

} // namespace

QString Truncation(const PictureFormat& format, QIODevice& device) {
    At file(device);
    const QByteArray head = file.Read(0, 64);
    switch (format.id) {
    case PictureFormat::Id::Jpeg:
        if (QString cut = Marker(file, format.name, "\xFF\xD9", "end marker"); !cut.isEmpty())
            return cut;
        return JpegTruncation(file);
    case PictureFormat::Id::Gif:
        return Marker(file, format.name, ";", "trailer");
    case PictureFormat::Id::Tiff:
        return TiffTruncation(file);
    case PictureFormat::Id::Webp:
        return head.size() >= 8
                   ? Announced(file, format.name, 8 + qint64(Unsigned(head, 4, 4, false)))
                   : QString();
    case PictureFormat::Id::Bmp: {
        // Uncompressed rows end in a read error of their own; run-length
        // coded ones would just stop. Those state their size in bytes.
        const quint64 compression = head.size() >= 38 ? Unsigned(head, 30, 4, false) : 0;
        return compression == 1 || compression == 2
                   ? Announced(file, format.name,
                               qint64(Unsigned(head, 10, 4, false) + Unsigned(head, 34, 4, false)))
                   : QString();
    }
    case PictureFormat::Id::Emf:
        return head.size() >= 52
                   ? Announced(file, format.name, qint64(Unsigned(head, 48, 4, false)))
                   : QString();
    case PictureFormat::Id::Wmf: {
        // A placeable header of 22 bytes may come first; the size counts 16-bit words.
        const int at = Unsigned(head, 0, 4, false) == 0x9AC6CDD7u ? 22 : 0;
        return head.size() >= at + 10
                   ? Announced(file, format.name, at + 2 * qint64(Unsigned(head, at + 6, 4, false)))
                   : QString();
    }
    case PictureFormat::Id::Png:
    case PictureFormat::Id::Pnm:
    case PictureFormat::Id::Icon:
        return {};
    }
    return {};
}
