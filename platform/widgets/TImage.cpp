#include "widgets/TImage.h"

#include "core/Exception.h"

#include <QPaintEvent>
#include <QPainter>

TImage::TImage(QWidget* parent)
    : TControl<QWidget>(parent), picture_(std::make_unique<TPicture>()) {
    picture_->SetOnChange([this] { PictureChanged(); });
}

TImage::~TImage() = default;

void TImage::SetAutoSize(bool autoSize) {
    autoSize_ = autoSize;
    PictureChanged();
}

TCanvas* TImage::Canvas() {
    if (picture_->IsEmpty())
        picture_->Bitmap()->SetSize(Width(), Height());
    else if (!picture_->HoldsBitmap())
        throw Exception(QStringLiteral("Can only modify an image if it contains a bitmap"));
    return picture_->Bitmap()->Canvas();
}

void TImage::PictureChanged() {
    if (autoSize_ && picture_->Width() > 0 && picture_->Height() > 0)
        resize(picture_->Width(), picture_->Height());
    update();
}

// Only the exposed rectangle is drawn, so scrolling over a huge picture stays
// cheap.
void TImage::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    picture_->Paint(painter, event->rect());
}
