#pragma once

#include <QLabel>
#include <memory>

class TPicture;

// Shows a picture shrunk to fit, centred, keeping its proportions; small
// pictures keep their size. Without a picture it shows "(None)".
class ScaledPictureView : public QLabel {
    Q_OBJECT
public:
    explicit ScaledPictureView(QWidget* parent = nullptr);

    void SetPicture(std::shared_ptr<const TPicture> picture);
    const std::shared_ptr<const TPicture>& Picture() const { return picture_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::shared_ptr<const TPicture> picture_;
};
