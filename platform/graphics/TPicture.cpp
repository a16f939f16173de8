#include "graphics/TPicture.h"

#include "core/Exception.h"
#include "graphics/BmpReader.h"
#include "graphics/FileIo.h"
#include "graphics/IconReader.h"
#include "graphics/Metafile.h"
#include "graphics/PictureFormat.h"
#include "graphics/PictureWriter.h"

#include <QFileInfo>
#include <QPainter>

struct TPicture::Content {
    enum class Kind { Empty, Bitmap, Icon, Metafile };
    Kind kind = Kind::Empty;
    std::unique_ptr<TBitmap> bitmap;
    QImage icon;
    std::unique_ptr<::Metafile> metafile;
    // What icons and metafiles were loaded from, written back unchanged on save.
    QByteArray fileBytes;
};

TPicture::TPicture() : content_(std::make_unique<Content>()) {}

TPicture::~TPicture() = default;

void TPicture::LoadFromFile(const QString& fileName) {
    const QString extension = QFileInfo(fileName).suffix();
    const PictureFormat* format = FormatForExtension(extension);
    auto loaded = std::make_unique<Content>();
    switch (format ? format->reader : PictureFormat::Reader::Qt) {
    case PictureFormat::Reader::Bmp:
        loaded->kind = Content::Kind::Bitmap;
        loaded->bitmap = std::make_unique<TBitmap>(ReadBmpFile(fileName));
        break;
    case PictureFormat::Reader::Icon:
        loaded->kind = Content::Kind::Icon;
        loaded->fileBytes = ReadWholeFile(fileName);
        loaded->icon = ReadIcon(loaded->fileBytes);
        break;
    case PictureFormat::Reader::Metafile:
        loaded->kind = Content::Kind::Metafile;
        loaded->fileBytes = ReadWholeFile(fileName);
        loaded->metafile = std::make_unique<Metafile>(loaded->fileBytes);
        break;
    case PictureFormat::Reader::Qt:
        // The window opens only the four formats it always has.
        throw Exception(QStringLiteral("Unknown picture file extension (.%1)").arg(extension));
    }
    Replace(std::move(loaded));
}

void TPicture::SaveToFile(const QString& fileName) const {
    switch (content_->kind) {
    case Content::Kind::Empty:
        return;
    case Content::Kind::Bitmap:
        // A BMP without pixels is no picture; writing one would also replace
        // a file of that name with nothing.
        if (content_->bitmap->Width() == 0 || content_->bitmap->Height() == 0)
            throw Exception(
                QStringLiteral("Cannot save file %1: the picture is empty").arg(fileName));
        WriteFileAtomically(fileName, [this](QIODevice& device) {
            return WriteBmp(content_->bitmap->Image(), device);
        });
        return;
    case Content::Kind::Icon:
    case Content::Kind::Metafile:
        WriteFileAtomically(fileName, [this](QIODevice& device) {
            return device.write(content_->fileBytes) == content_->fileBytes.size();
        });
        return;
    }
}

int TPicture::Width() const {
    return Size().width();
}

int TPicture::Height() const {
    return Size().height();
}

QSize TPicture::Size() const {
    switch (content_->kind) {
    case Content::Kind::Empty:
        return {0, 0};
    case Content::Kind::Bitmap:
        return {content_->bitmap->Width(), content_->bitmap->Height()};
    case Content::Kind::Icon:
        return content_->icon.size();
    case Content::Kind::Metafile:
        return content_->metafile->Size();
    }
    return {0, 0};
}

bool TPicture::IsEmpty() const {
    return content_->kind == Content::Kind::Empty;
}

bool TPicture::HoldsBitmap() const {
    return content_->kind == Content::Kind::Bitmap;
}

TBitmap* TPicture::Bitmap() {
    if (!HoldsBitmap()) {
        auto fresh = std::make_unique<Content>();
        fresh->kind = Content::Kind::Bitmap;
        fresh->bitmap = std::make_unique<TBitmap>();
        Replace(std::move(fresh));
    }
    return content_->bitmap.get();
}

void TPicture::Paint(QPainter& painter, const QRect& exposed) const {
    switch (content_->kind) {
    case Content::Kind::Empty:
        return;
    case Content::Kind::Bitmap: {
        // Drawing only the exposed part keeps scrolling over huge bitmaps cheap.
        const QRect area = exposed & content_->bitmap->Image().rect();
        if (!area.isEmpty())
            painter.drawImage(area.topLeft(), content_->bitmap->Image(), area);
        return;
    }
    case Content::Kind::Icon: {
        const QRect area = exposed & content_->icon.rect();
        if (!area.isEmpty())
            painter.drawImage(area.topLeft(), content_->icon, area);
        return;
    }
    case Content::Kind::Metafile:
        content_->metafile->Paint(painter, exposed);
        return;
    }
}

void TPicture::SetOnChange(std::function<void()> handler) {
    onChange_ = std::move(handler);
}

void TPicture::Replace(std::unique_ptr<Content> content) {
    content_ = std::move(content);
    if (content_->bitmap)
        content_->bitmap->SetOnChange([this] { Notify(); });
    Notify();
}

void TPicture::Notify() const {
    if (onChange_)
        onChange_();
}
