#pragma once

#include "graphics/TPicture.h"
#include "widgets/TControl.h"

#include <QWidget>
#include <memory>

// Shows its picture unscaled at its top left corner, nothing while the
// picture is empty, and repaints whenever the picture changes.
class TImage : public TControl<QWidget> {
    Q_OBJECT
    Q_PROPERTY(bool AutoSize READ AutoSize WRITE SetAutoSize)

public:
    explicit TImage(QWidget* parent = nullptr);
    ~TImage() override;

    TPicture* Picture() const { return picture_.get(); }

    // Takes the picture's width and height whenever both are above 0; the
    // position stays.
    bool AutoSize() const { return autoSize_; }
    void SetAutoSize(bool autoSize);

    // The canvas of the picture's bitmap. An empty picture first gets a white
    // bitmap the size of the control; icons and metafiles have no canvas.
    TCanvas* Canvas();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void PictureChanged();

    std::unique_ptr<TPicture> picture_;
    bool autoSize_ = false;
};
