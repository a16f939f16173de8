#include "core/Exception.h"
#include "graphics/BmpFormat.h"
#include "graphics/BmpPixelConverter.h"
#include "graphics/PictureRows.h"

#include <vector>

namespace {

// Uncompressed rows, read in file order: bottom-up or top-down.
class BmpRows final : public PictureRows {
public:
    BmpRows(const BmpHeader& header, QIODevice& device)
        : PictureRows(static_cast<int>(header.width), static_cast<int>(header.height), false),
          header_(header), device_(device), converter_(header_),
          stored_(static_cast<std::size_t>(BmpStride(header.width, header.bitCount))) {
        SetDotsPerMetre(double(header.dotsPerMetre));
        if (!header.topDown)
            SetFromBottom();
    }

    int ReadRow(QRgb* pixels) override {
        const auto stride = static_cast<qint64>(stored_.size());
        // Turned, each row is looked for at its place: the rows are stored uncompressed.
        if (turned_ && !device_.seek(header_.pixelOffset + stride * (Height() - 1 - fileRow_)))
            throw Exception(QStringLiteral("Stream read error"));
        if (device_.read(reinterpret_cast<char*>(stored_.data()), stride) != stride)
            throw Exception(QStringLiteral("Stream read error"));
        converter_.Row(stored_.data(), pixels, header_.width);
        const int fileRow = fileRow_++;
        return header_.topDown || turned_ ? fileRow : Height() - 1 - fileRow;
    }

    bool ReadFromTop() override {
        if (FromTop() || fileRow_ > 0 || device_.isSequential())
            return FromTop();
        turned_ = true;
        return true;
    }

private:
    BmpHeader header_;
    QIODevice& device_;
    BmpPixelConverter converter_;
    std::vector<uchar> stored_;
    int fileRow_ = 0;
    // Bottom-up rows read top first.
    bool turned_ = false;
};

} // namespace

std::unique_ptr<PictureRows> OpenBmpRows(QIODevice& device) {
    const qint64 start = device.pos();
    const BmpHeader header = ReadBmpHeader(device, CheckRowsSize);
    if (header.compression != BmpHeader::Compression::None || header.width == 0 ||
        header.height == 0) {
        device.seek(start);
        return nullptr;
    }
    // As the whole-picture reader: a file too short for its rows is refused
    // before any is read.
    const qint64 stride = BmpStride(header.width, header.bitCount);
    if (device.size() - header.pixelOffset < stride * header.height ||
        !device.seek(header.pixelOffset))
        throw Exception(QStringLiteral("Stream read error"));
    return std::make_unique<BmpRows>(header, device);
}
