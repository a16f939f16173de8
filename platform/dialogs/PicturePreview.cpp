#include "dialogs/PicturePreview.h"

#include "core/Exception.h"
#include "dialogs/ScaledPictureView.h"
#include "graphics/TPicture.h"

#include <QDialog>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr QSize PaneViewSize(150, 150);
constexpr QSize LargestLargerView(800, 600);

std::shared_ptr<const TPicture> LoadPicture(const QString& fileName) {
    if (!QFileInfo(fileName).isFile())
        return nullptr;
    auto picture = std::make_shared<TPicture>();
    try {
        picture->LoadFromFile(fileName);
    } catch (const Exception&) {
        return nullptr;
    }
    return picture;
}

} // namespace

PicturePreview::PicturePreview(QWidget* parent)
    : QWidget(parent), caption_(new QLabel(this)), view_(new ScaledPictureView(this)),
      previewButton_(new QPushButton(QStringLiteral("Preview"), this)) {
    view_->setMinimumSize(PaneViewSize);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(caption_);
    layout->addWidget(view_, 1);
    layout->addWidget(previewButton_, 0, Qt::AlignRight);
    connect(previewButton_, &QPushButton::clicked, this, &PicturePreview::OpenLargerView);
    ShowFile(QString());
}

void PicturePreview::ShowFile(const QString& fileName) {
    fileName_ = fileName;
    std::shared_ptr<const TPicture> picture = LoadPicture(fileName);
    if (picture)
        caption_->setText(QStringLiteral(" (%1x%2)").arg(picture->Width()).arg(picture->Height()));
    else
        caption_->setText(QStringLiteral("Picture:"));
    previewButton_->setEnabled(picture != nullptr);
    view_->SetPicture(std::move(picture));
}

QString PicturePreview::Caption() const {
    return caption_->text();
}

QString PicturePreview::ViewText() const {
    return view_->text();
}

bool PicturePreview::CanOpenLargerView() const {
    return previewButton_->isEnabled();
}

void PicturePreview::OpenLargerView() {
    if (!view_->Picture())
        return;
    QDialog window(this);
    window.setWindowTitle(QFileInfo(fileName_).fileName());
    window.setSizeGripEnabled(true);
    auto* view = new ScaledPictureView(&window);
    view->SetPicture(view_->Picture());
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(view);
    window.resize(QSize(view_->Picture()->Width(), view_->Picture()->Height())
                      .boundedTo(LargestLargerView)
                      .expandedTo(PaneViewSize));
    window.exec();
}
