#include "graphics/PictureReader.h"

#include "core/Exception.h"
#include "graphics/BitmapAllocation.h"
#include "graphics/BmpFormat.h"
#include "graphics/IconReader.h"
#include "graphics/Metafile.h"

#include <QPainter>
#include <algorithm>
#include <mutex>
#include <tiffio.h>

namespace {

// Qt refuses images above 256 MB by default; BMP pictures may reach 4 GB.
constexpr int AllocationLimitMegabytes = 4096;

// The metafile converters are C libraries that promise nothing about
// threads, so icons and metafiles are drawn one at a time. They are small;
// bitmaps never wait for them.
std::mutex drawingMutex;

QImage DrawOverWhite(const QSize& size, const std::function<void(QPainter&)>& paint) {
    QImage image = AllocateWhiteBitmap(size.width(), size.height());
    if (!image.isNull()) {
        QPainter painter(&image);
        paint(painter);
    }
    return image;
}

[[noreturn]] void Invalid(const PictureFormat& format) {
    throw Exception(QStringLiteral("%1 image is not valid").arg(QLatin1String(format.name)));
}

} // namespace

PictureReader::PictureReader(QIODevice& device, const PictureLimits* limits)
    : device_(device), limits_(limits) {
    const QByteArray head = device.peek(RecognitionBytes);
    if (head.isEmpty())
        throw Exception(QStringLiteral("File is empty"));
    format_ = RecogniseFormat(head);
    if (!format_)
        throw Exception(QStringLiteral("Not a picture in a known format"));
}

PictureReader::~PictureReader() = default;

void PictureReader::CheckLimits(qint64 width, qint64 height) const {
    if (limits_) {
        limits_->CheckPixels(width, height);
        limits_->CheckWholeMemory(width, height);
    }
}

QImage PictureReader::ReadPage() {
    if (format_->reader == PictureFormat::Reader::Qt)
        return ReadWithQt();
    if (pagesRead_++ > 0)
        return {};
    return ReadOnce();
}

QImage PictureReader::ReadOnce() {
    switch (format_->reader) {
    case PictureFormat::Reader::Bmp: {
        const BmpHeader header = ReadBmpHeader(device_);
        CheckLimits(header.width, header.height);
        return DecodeBmpPixels(header, device_);
    }
    case PictureFormat::Reader::Icon: {
        const QImage icon = ReadIcon(device_.readAll());
        return DrawOverWhite(icon.size(),
                             [&](QPainter& painter) { painter.drawImage(0, 0, icon); });
    }
    case PictureFormat::Reader::Metafile: {
        const std::lock_guard lock(drawingMutex);
        const Metafile metafile(device_.readAll());
        CheckLimits(metafile.Size().width(), metafile.Size().height());
        return DrawOverWhite(metafile.Size(), [&](QPainter& painter) {
            metafile.Paint(painter, QRect(QPoint(0, 0), metafile.Size()));
        });
    }
    case PictureFormat::Reader::Qt:
        break;
    }
    return {};
}

QImage PictureReader::ReadWithQt() {
    if (!qtReader_) {
        // Qt's TIFF reader leaves libtiff's complaints to its default
        // handlers, which print to the terminal of whoever called us (a
        // Python session, say); each failure is reported once, in our words.
        static std::once_flag quietTiff;
        std::call_once(quietTiff, [] {
            TIFFSetErrorHandler(nullptr);
            TIFFSetWarningHandler(nullptr);
        });
        qtReader_ = std::make_unique<QImageReader>(&device_, format_->qtFormat);
        // Ours is the stricter check where a limit is given; Qt's only backs it.
        qtReader_->setAllocationLimit(
            limits_ ? int(std::clamp<qint64>(2 * limits_->maxMemoryMib, 256, 1 << 20))
                    : AllocationLimitMegabytes);
        // A camera stores its pictures as the sensor saw them and says how
        // to turn them; viewers show them turned, and so do we.
        qtReader_->setAutoTransform(format_->id == PictureFormat::Id::Jpeg);
        // Counted before anything else: once the size is asked for, Qt's TIFF
        // reader counts from where that left the device.
        pageCount_ = format_->pages ? qtReader_->imageCount() : 1;
        if (limits_)
            limits_->CheckPages(pageCount_);
    } else if (pagesRead_ >= pageCount_ || !qtReader_->jumpToImage(pagesRead_)) {
        return {};
    }
    const QSize size = qtReader_->size();
    if (size.isValid()) {
        CheckBitmapSize(size.width(), size.height());
        CheckLimits(size.width(), size.height());
    }
    QImage image = qtReader_->read();
    if (image.isNull())
        Invalid(*format_);
    ++pagesRead_;
    return image.convertToFormat(format_->transparency && image.hasAlphaChannel()
                                     ? QImage::Format_ARGB32
                                     : QImage::Format_RGB32);
}
