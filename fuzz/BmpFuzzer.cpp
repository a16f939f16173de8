#include "core/Exception.h"
#include "graphics/BmpFormat.h"

#include <QBuffer>
#include <cstddef>
#include <cstdint>

namespace {

// Run-length pictures may legitimately declare far more pixels than their
// bytes; allocating a gigapixel per input would only measure the allocator.
// Large sizes are the tests' job.
constexpr qint64 MaxFuzzedPixels = qint64(1) << 16;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QBuffer device(&bytes);
    device.open(QIODevice::ReadOnly);
    try {
        const BmpHeader header = ReadBmpHeader(device);
        if (header.width * header.height > MaxFuzzedPixels)
            return -1;
        DecodeBmpPixels(header, device);
    } catch (const Exception&) {
    }
    return 0;
}
