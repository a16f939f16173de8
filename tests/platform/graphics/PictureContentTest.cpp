#include "TempFiles.h"
#include "graphics/TPicture.h"

#include <QBuffer>
#include <QImageWriter>
#include <QPainter>
#include <gtest/gtest.h>

namespace {

QByteArray Icon(const QImage& image) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "ico");
    writer.write(image);
    return buffer.data();
}

QImage Pattern(int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, qRgb(x * 8, y * 8, 0xFF));
    return image;
}

TEST(PictureContentTest, IconKeepsItsColours) {
    TempFiles files;
    const QImage image = Pattern(16, 16);
    TPicture picture;
    picture.LoadFromFile(files.Write("icon.ICO", Icon(image)));

    EXPECT_FALSE(picture.HoldsBitmap());
    EXPECT_FALSE(picture.IsEmpty());
    ASSERT_EQ(picture.Width(), 16);
    ASSERT_EQ(picture.Height(), 16);
    QImage drawn(16, 16, QImage::Format_RGB32);
    drawn.fill(Qt::black);
    QPainter painter(&drawn);
    picture.Paint(painter, drawn.rect());
    painter.end();
    EXPECT_EQ(drawn, image);
}

TEST(PictureContentTest, AskingForTheBitmapDiscardsAnIcon) {
    TempFiles files;
    TPicture picture;
    picture.LoadFromFile(files.Write("icon.ico", Icon(Pattern(16, 16))));
    TBitmap* bitmap = picture.Bitmap();

    EXPECT_TRUE(picture.HoldsBitmap());
    EXPECT_EQ(bitmap->Width(), 0);
    EXPECT_EQ(picture.Width(), 0);
    EXPECT_EQ(picture.Bitmap(), bitmap);
}

TEST(PictureContentTest, ReportsLoadsAndPixelChanges) {
    TempFiles files;
    TPicture source;
    source.Bitmap()->SetSize(2, 2);
    source.SaveToFile(files.Path("small.bmp"));
    TPicture picture;
    int changes = 0;
    picture.SetOnChange([&] { ++changes; });

    picture.LoadFromFile(files.Path("small.bmp"));
    EXPECT_EQ(changes, 1);
    picture.Bitmap()->Canvas()->SetPixel(0, 0, clRed);
    EXPECT_EQ(changes, 2);
    picture.Bitmap()->SetSize(3, 3);
    EXPECT_EQ(changes, 3);
}

TEST(PictureContentTest, PaintsOnlyTheExposedPartUnscaled) {
    TPicture picture;
    picture.Bitmap()->SetSize(4, 4);
    picture.Bitmap()->Canvas()->SetPixel(1, 1, clRed);
    picture.Bitmap()->Canvas()->SetPixel(3, 3, clRed);
    QImage drawn(6, 6, QImage::Format_RGB32);
    drawn.fill(Qt::black);
    QPainter painter(&drawn);
    picture.Paint(painter, QRect(1, 1, 2, 5));
    painter.end();

    EXPECT_EQ(drawn.pixel(1, 1), 0xFFFF0000u);
    EXPECT_EQ(drawn.pixel(2, 3), 0xFFFFFFFFu);
    EXPECT_EQ(drawn.pixel(3, 3), 0xFF000000u) << "outside the exposed rectangle";
    EXPECT_EQ(drawn.pixel(1, 4), 0xFF000000u) << "outside the picture";
}

} // namespace
