#include "dialogs/ScaledPictureView.h"

#include "graphics/TPicture.h"

#include <QPainter>
#include <algorithm>

ScaledPictureView::ScaledPictureView(QWidget* parent) : QLabel(parent) {
    setAlignment(Qt::AlignCenter);
    setFrameShape(QFrame::StyledPanel);
    SetPicture(nullptr);
}

void ScaledPictureView::SetPicture(std::shared_ptr<const TPicture> picture) {
    picture_ = std::move(picture);
    setText(picture_ ? QString() : QStringLiteral("(None)"));
    update();
}

void ScaledPictureView::paintEvent(QPaintEvent* event) {
    QLabel::paintEvent(event);
    if (!picture_ || picture_->Width() <= 0 || picture_->Height() <= 0)
        return;
    const QRect area = contentsRect();
    const double scale = std::min({1.0, double(area.width()) / picture_->Width(),
                                   double(area.height()) / picture_->Height()});
    const QSizeF shown = QSizeF(picture_->Width(), picture_->Height()) * scale;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.translate(area.center().x() - shown.width() / 2,
                      area.center().y() - shown.height() / 2);
    painter.scale(scale, scale);
    picture_->Paint(painter, QRect(0, 0, picture_->Width(), picture_->Height()));
}
