#include "widgets/TImage.h"

#include "core/Exception.h"

#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class TImageTest : public testing::Test {
protected:
    TImageTest() { image.setGeometry(320, 24, 226, 218); }

    TImage image;
};

TEST_F(TImageTest, AutoSizeTakesPictureSizeOnlyWhenBothSidesArePositive) {
    const struct {
        bool autoSize;
        int width;
        int height;
        QSize expected;
    } cases[] = {
        {true, 100, 80, {100, 80}},
        {true, 0, 80, {226, 218}},
        {true, 100, 0, {226, 218}},
        {false, 100, 80, {226, 218}},
    };
    for (const auto& c : cases) {
        TImage fresh;
        fresh.setGeometry(320, 24, 226, 218);
        fresh.SetAutoSize(c.autoSize);
        fresh.Picture()->Bitmap()->SetSize(c.width, c.height);
        EXPECT_EQ(fresh.size(), c.expected) << c.autoSize << ' ' << c.width << 'x' << c.height;
        EXPECT_EQ(fresh.pos(), QPoint(320, 24));
    }
}

TEST_F(TImageTest, CanvasOfEmptyPictureIsWhiteBitmapOfControlSize) {
    TCanvas* canvas = image.Canvas();
    ASSERT_TRUE(image.Picture()->HoldsBitmap());
    EXPECT_EQ(image.Picture()->Width(), 226);
    EXPECT_EQ(image.Picture()->Height(), 218);
    EXPECT_EQ(canvas->Pixel(0, 0), clWhite);
    EXPECT_EQ(canvas->Pixel(225, 217), clWhite);
}

TEST_F(TImageTest, CanvasOfBitmapKeepsItsSize) {
    image.Picture()->Bitmap()->SetSize(10, 5);
    image.Canvas()->SetPixel(3, 2, clRed);
    EXPECT_EQ(image.Picture()->Width(), 10);
    EXPECT_EQ(image.Picture()->Bitmap()->Canvas()->Pixel(3, 2), clRed);
}

TEST_F(TImageTest, CanvasOfIconIsRefused) {
    QTemporaryDir folder;
    const QString icon = folder.filePath("tool.ico");
    QImage pixels(16, 16, QImage::Format_ARGB32);
    pixels.fill(Qt::blue);
    ASSERT_TRUE(pixels.save(icon, "ICO"));
    image.Picture()->LoadFromFile(icon);

    try {
        image.Canvas();
        FAIL() << "an icon has no canvas";
    } catch (const Exception& error) {
        EXPECT_EQ(error.Message(), "Can only modify an image if it contains a bitmap");
    }
}

TEST_F(TImageTest, ShowsPictureUnscaledAtTopLeftAndRepaintsOnChange) {
    image.setAutoFillBackground(true);
    image.setPalette(QPalette(Qt::green));
    image.resize(30, 30);
    image.Picture()->Bitmap()->SetSize(10, 10);
    EXPECT_EQ(image.grab().toImage().pixel(5, 5), qRgb(255, 255, 255));

    image.Picture()->Bitmap()->Canvas()->SetPixel(5, 5, clRed);
    const QImage shown = image.grab().toImage();
    EXPECT_EQ(shown.pixel(5, 5), qRgb(255, 0, 0));
    EXPECT_EQ(shown.pixel(20, 20), image.palette().color(QPalette::Window).rgb());
}

} // namespace
