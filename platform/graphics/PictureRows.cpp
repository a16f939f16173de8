#include "graphics/PictureRows.h"

#include "core/Exception.h"
#include "graphics/PictureFormat.h"

#include <limits>

namespace {

using RowsOpener = std::unique_ptr<PictureRows> (*)(QIODevice&);

// A PNG, BMP or JPEG: its one page is read again from where the picture starts.
class SinglePage final : public PicturePages {
public:
    SinglePage(QIODevice& device, qint64 start, RowsOpener open, std::unique_ptr<PictureRows> first)
        : device_(device), start_(start), open_(open), first_(std::move(first)) {}

    int Count() const override { return 1; }

    std::unique_ptr<PictureRows> Rows(int) override {
        if (first_)
            return std::move(first_);
        device_.seek(start_);
        return open_(device_);
    }

private:
    QIODevice& device_;
    qint64 start_;
    RowsOpener open_;
    std::unique_ptr<PictureRows> first_;
};

std::unique_ptr<PicturePages> OpenSinglePage(QIODevice& device, RowsOpener open) {
    const qint64 start = device.pos();
    std::unique_ptr<PictureRows> rows = open(device);
    if (!rows)
        return nullptr;
    return std::make_unique<SinglePage>(device, start, open, std::move(rows));
}

} // namespace

void CheckRowsSize(qint64 w, qint64 h) {
    if (w < 0 || h < 0)
        throw Exception(QStringLiteral("Invalid bitmap size (%1x%2)").arg(w).arg(h));
    // Grids pad every row by a word either side, and the picture by a row.
    constexpr qint64 Most = std::numeric_limits<int>::max() - 128;
    if (w > Most || h > Most)
        throw Exception(QStringLiteral("Bitmap too large (%1x%2)").arg(w).arg(h));
}

std::unique_ptr<PicturePages> OpenPicturePages(QIODevice& device, PagesOpener openTiff) {
    const PictureFormat* format = RecogniseFormat(device.peek(RecognitionBytes));
    if (format == nullptr)
        return nullptr;
    switch (format->id) {
    case PictureFormat::Id::Png:
        return OpenSinglePage(device, OpenPngRows);
    case PictureFormat::Id::Bmp:
        return OpenSinglePage(device, OpenBmpRows);
    case PictureFormat::Id::Jpeg:
        return OpenSinglePage(device, OpenJpegRows);
    case PictureFormat::Id::Tiff:
        return openTiff(device);
    default:
        return nullptr;
    }
}
