#include "MetafileBuilder.h"
#include "TempFiles.h"
#include "graphics/TPicture.h"

#include <QPainter>
#include <gtest/gtest.h>

namespace {

struct MetafileCase {
    const char* name;
    const char* fileName;
    QByteArray content;
    QSize size;
    QPoint inside; // a point within the black rectangle, when drawn
};

std::vector<MetafileCase> Cases() {
    return {
        {"Enhanced", "drawing.emf", EnhancedMetafile(), {100, 50}, {50, 25}},
        {"Placeable", "drawing.wmf", WindowsMetafile(true), {96, 48}, {48, 24}},
        {"EnhancedUnderWmfName", "drawing.WMF", EnhancedMetafile(), {100, 50}, {50, 25}},
    };
}

QImage Render(const TPicture& picture, const QRect& exposed) {
    QImage image(picture.Width(), picture.Height(), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    picture.Paint(painter, exposed);
    return image;
}

class MetafileTest : public testing::TestWithParam<MetafileCase> {};

TEST_P(MetafileTest, TakesSizeFromHeaderAndDraws) {
    const MetafileCase& metafile = GetParam();
    TempFiles files;
    TPicture picture;
    picture.LoadFromFile(files.Write(metafile.fileName, metafile.content));

    EXPECT_FALSE(picture.HoldsBitmap());
    ASSERT_EQ(QSize(picture.Width(), picture.Height()), metafile.size);
    const QImage drawn = Render(picture, QRect(QPoint(), metafile.size));
    EXPECT_EQ(drawn.pixel(metafile.inside) & 0xFFFFFF, 0u);
    EXPECT_EQ(drawn.pixel(2, 2) & 0xFFFFFF, 0xFFFFFFu);
}

TEST_P(MetafileTest, DrawsOnlyTheExposedPart) {
    const MetafileCase& metafile = GetParam();
    TempFiles files;
    TPicture picture;
    picture.LoadFromFile(files.Write(metafile.fileName, metafile.content));

    const QImage drawn = Render(picture, QRect(0, 0, metafile.inside.x() - 1, picture.Height()));
    EXPECT_EQ(drawn.pixel(metafile.inside) & 0xFFFFFF, 0xFFFFFFu);
}

TEST_P(MetafileTest, SavesTheBytesItLoaded) {
    const MetafileCase& metafile = GetParam();
    TempFiles files;
    TPicture picture;
    picture.LoadFromFile(files.Write(metafile.fileName, metafile.content));
    picture.SaveToFile(files.Path("copy"));

    EXPECT_EQ(TempFiles::Read(files.Path("copy")), metafile.content);
}

INSTANTIATE_TEST_SUITE_P(Formats, MetafileTest, testing::ValuesIn(Cases()),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(MetafileSizeTest, WithoutPlaceableHeaderTheWindowExtentIsTheSize) {
    TempFiles files;
    TPicture picture;
    picture.LoadFromFile(files.Write("plain.wmf", WindowsMetafile(false)));

    EXPECT_EQ(picture.Width(), 1440);
    EXPECT_EQ(picture.Height(), 720);
}

TEST(MetafileSizeTest, BrokenRecordsKeepTheSizeAndDrawWithoutCrashing) {
    TempFiles files;
    for (const auto& [name, metafile] :
         {std::pair{"broken.emf", EnhancedMetafile()}, {"broken.wmf", WindowsMetafile(true)}}) {
        QByteArray broken = metafile;
        broken.replace(broken.size() - 40, 40, QByteArray(40, '\xFF'));
        TPicture picture;
        picture.LoadFromFile(files.Write(name, broken));
        const QSize size(picture.Width(), picture.Height());
        EXPECT_EQ(size, QSize(Cases()[name == QLatin1String("broken.emf") ? 0 : 1].size)) << name;
        Render(picture, QRect(QPoint(), size));
    }
}

} // namespace
