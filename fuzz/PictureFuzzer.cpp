#include "core/Exception.h"
#include "graphics/PictureCompleteness.h"
#include "graphics/PictureFormat.h"
#include "graphics/PictureReader.h"
#include "graphics/PictureRows.h"

#include <QBuffer>
#include <QImageReader>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

// A picture may declare far more pixels than its bytes; decoding a gigapixel
// per input would only measure the allocator. Large sizes are the tests' job.
constexpr qint64 MaxFuzzedPixels = qint64(1) << 16;
constexpr int MaxFuzzedPages = 4;

// Icons, metafiles and bitmaps have fuzzers of their own.
bool ReadByQt(const PictureFormat* format) {
    return format && format->reader == PictureFormat::Reader::Qt;
}

// Every page read, as far as Qt's reader can tell its size.
bool SmallEnough(QByteArray& bytes, const PictureFormat& format) {
    QBuffer device(&bytes);
    device.open(QIODevice::ReadOnly);
    QImageReader reader(&device, format.qtFormat);
    const int pages = std::min(reader.imageCount(), MaxFuzzedPages);
    for (int page = 0; page == 0 || (page < pages && reader.jumpToImage(page)); ++page) {
        const QSize size = reader.size();
        if (size.isValid() && qint64(size.width()) * size.height() > MaxFuzzedPixels)
            return false;
    }
    return true;
}

// The pages read a row at a time, as skeletonize reads them for its shapes.
void ReadRows(QIODevice& device) {
    const std::unique_ptr<PicturePages> pages = OpenPicturePages(device);
    for (int page = 0; pages && page < std::min(pages->Count(), MaxFuzzedPages); ++page) {
        const std::unique_ptr<PictureRows> rows = pages->Rows(page);
        if (qint64(rows->Width()) * rows->Height() > MaxFuzzedPixels)
            return;
        std::vector<QRgb> pixels(static_cast<std::size_t>(rows->Width()));
        for (int y = 0; y < rows->Height(); ++y)
            rows->ReadRow(pixels.data());
    }
}

} // namespace

// Recognises the format from the content, looks for where a cut file ends,
// and reads the pages as skeletonize does: whole, and a row at a time where
// it can.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const PictureFormat* format = RecogniseFormat(bytes);
    if (!format)
        return -1;
    QBuffer device(&bytes);
    device.open(QIODevice::ReadOnly);
    // The structure walked to tell a cut file, for every format.
    Truncation(*format, device);
    if (!ReadByQt(format) || !SmallEnough(bytes, *format))
        return -1;
    try {
        PictureReader reader(device);
        for (int page = 0; page < MaxFuzzedPages && !reader.ReadPage().isNull(); ++page) {
        }
    } catch (const Exception&) {
    }
    device.seek(0);
    try {
        ReadRows(device);
    } catch (const Exception&) {
    }
    return 0;
}
