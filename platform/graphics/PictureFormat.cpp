#include "graphics/PictureFormat.h"

#include <QtEndian>
#include <algorithm>

namespace {

using Id = PictureFormat::Id;
using Reader = PictureFormat::Reader;

constexpr const char* BmpExtensions[] = {"bmp"};
constexpr const char* PngExtensions[] = {"png"};
constexpr const char* JpegExtensions[] = {"jpg", "jpeg", "jpe", "jfif"};
constexpr const char* TiffExtensions[] = {"tif", "tiff"};
constexpr const char* GifExtensions[] = {"gif"};
constexpr const char* WebpExtensions[] = {"webp"};
constexpr const char* PnmExtensions[] = {"pnm", "pbm", "pgm", "ppm"};
constexpr const char* IconExtensions[] = {"ico"};
constexpr const char* EmfExtensions[] = {"emf"};
constexpr const char* WmfExtensions[] = {"wmf"};

constexpr PictureFormat Formats[] = {
    {Id::Bmp, "Bitmap", BmpExtensions, Reader::Bmp, nullptr, false, false, true, false},
    {Id::Png, "PNG", PngExtensions, Reader::Qt, "png", true, false, true, false},
    {Id::Jpeg, "JPEG", JpegExtensions, Reader::Qt, "jpeg", false, false, false, true},
    {Id::Tiff, "TIFF", TiffExtensions, Reader::Qt, "tiff", true, true, true, false},
    {Id::Gif, "GIF", GifExtensions, Reader::Qt, "gif", true, false, false, false},
    {Id::Webp, "WebP", WebpExtensions, Reader::Qt, "webp", true, false, false, false},
    {Id::Pnm, "PNM", PnmExtensions, Reader::Qt, "ppm", false, false, false, false},
    {Id::Icon, "Icon", IconExtensions, Reader::Icon, nullptr, false, false, false, false},
    {Id::Emf, "Enhanced metafile", EmfExtensions, Reader::Metafile, nullptr, false, false, false,
     false},
    {Id::Wmf, "Metafile", WmfExtensions, Reader::Metafile, nullptr, false, false, false, false},
};

const PictureFormat& Format(Id id) {
    return Formats[static_cast<int>(id)];
}

bool StartsWith(QByteArrayView head, QByteArrayView signature, qsizetype at = 0) {
    return head.size() >= at + signature.size() && head.sliced(at, signature.size()) == signature;
}

quint16 U16(QByteArrayView head, qsizetype at) {
    return qFromLittleEndian<quint16>(head.data() + at);
}

quint32 U32(QByteArrayView head, qsizetype at) {
    return qFromLittleEndian<quint32>(head.data() + at);
}

// P1 to P6 followed by white space; P7 (PAM) is not read by Qt.
bool IsPnm(QByteArrayView head) {
    return head.size() >= 3 && head[0] == 'P' && head[1] >= '1' && head[1] <= '6' &&
           QByteArrayView(" \t\r\n").contains(head[2]);
}

// The count is left to the reader, which says when the file is cut short.
bool IsIcon(QByteArrayView head) {
    return head.size() >= 4 && U16(head, 0) == 0 && U16(head, 2) == 1;
}

// An EMR_HEADER record whose signature reads " EMF".
bool IsEnhancedMetafile(QByteArrayView head) {
    return head.size() >= 44 && U32(head, 0) == 1 && StartsWith(head, " EMF", 40);
}

// The placeable header's key, or a plain header of 9 words in memory or on
// disk.
bool IsWindowsMetafile(QByteArrayView head) {
    if (head.size() >= 4 && U32(head, 0) == 0x9AC6CDD7u)
        return true;
    return head.size() >= 6 && (U16(head, 0) == 1 || U16(head, 0) == 2) && U16(head, 2) == 9 &&
           (U16(head, 4) == 0x0100 || U16(head, 4) == 0x0300);
}

} // namespace

std::span<const PictureFormat> PictureFormats() {
    return Formats;
}

const PictureFormat* FormatForExtension(QStringView extension) {
    for (const PictureFormat& format : Formats)
        for (const char* known : format.extensions)
            if (extension.compare(QLatin1String(known), Qt::CaseInsensitive) == 0)
                return &format;
    return nullptr;
}

const PictureFormat* RecogniseFormat(QByteArrayView head) {
    if (StartsWith(head, "BM"))
        return &Format(Id::Bmp);
    if (StartsWith(head, "\x89PNG\r\n\x1a\n"))
        return &Format(Id::Png);
    if (StartsWith(head, "\xFF\xD8\xFF"))
        return &Format(Id::Jpeg);
    // Classic TIFF, then BigTIFF, in either byte order.
    if (StartsWith(head, QByteArrayView("II*\0", 4)) ||
        StartsWith(head, QByteArrayView("MM\0*", 4)) ||
        StartsWith(head, QByteArrayView("II+\0", 4)) ||
        StartsWith(head, QByteArrayView("MM\0+", 4)))
        return &Format(Id::Tiff);
    if (StartsWith(head, "GIF87a") || StartsWith(head, "GIF89a"))
        return &Format(Id::Gif);
    if (StartsWith(head, "RIFF") && StartsWith(head, "WEBP", 8))
        return &Format(Id::Webp);
    if (IsPnm(head))
        return &Format(Id::Pnm);
    if (IsIcon(head))
        return &Format(Id::Icon);
    if (IsEnhancedMetafile(head))
        return &Format(Id::Emf);
    if (IsWindowsMetafile(head))
        return &Format(Id::Wmf);
    return nullptr;
}
