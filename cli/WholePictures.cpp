#include "WholePictures.h"

#include "ImageShapes.h"
#include "ResultImage.h"
#include "graphics/PictureReader.h"
#include "graphics/PictureWriter.h"

#include <QGuiApplication>

namespace {

class ReadPages final : public WholePages {
public:
    ReadPages(QIODevice& device, const ShapeSelection& selection, ResultStyle style)
        : reader_(device), selection_(selection), keepPixels_(style == ResultStyle::Overlay) {}

    std::optional<Shapes> NextPage() override {
        QImage page = reader_.ReadPage();
        if (page.isNull())
            return std::nullopt;
        qint64 shapePixels = 0;
        skel::BinaryGrid grid = SelectShapes(page, selection_, shapePixels);
        pixels_ = keepPixels_ ? std::move(page) : QImage();
        return Shapes{std::move(grid), shapePixels};
    }

    bool HasMorePages() const override { return reader_.HasMorePages(); }

    ResultWriter DrawnResultWriter(const skel::BinaryGrid& skeleton, ResultStyle style,
                                   const PictureFormat& format) override {
        return [image = DrawResult(skeleton, style, pixels_), &format](QIODevice& device) {
            return WritePicture(image, format, device);
        };
    }

private:
    PictureReader reader_;
    ShapeSelection selection_;
    bool keepPixels_;
    QImage pixels_;
};

} // namespace

std::unique_ptr<WholePages> OpenWholePages(QIODevice& device, const ShapeSelection& selection,
                                           ResultStyle style) {
    return std::make_unique<ReadPages>(device, selection, style);
}

ResultWriter DrawnResultWriter(const skel::BinaryGrid& skeleton, ResultStyle style,
                               const PictureFormat& format) {
    return [image = DrawResult(skeleton, style, QImage()), &format](QIODevice& device) {
        return WritePicture(image, format, device);
    };
}

std::unique_ptr<QCoreApplication> ApplicationForFonts(int& argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return std::make_unique<QGuiApplication>(argc, argv);
}
