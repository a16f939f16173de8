#include "graphics/Metafile.h"

#include "MetafileBuilder.h"
#include "TempFiles.h"
#include "core/Exception.h"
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

// Drawing needs the converters that SKEL_METAFILES builds.
template <typename Base> class Drawing : public Base {
protected:
    void SetUp() override {
        if (!MetafilesSupported())
            GTEST_SKIP() << "built without metafiles";
    }
};

class MetafileTest : public Drawing<testing::TestWithParam<MetafileCase>> {};
class MetafileSizeTest : public Drawing<testing::Test> {};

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

TEST_F(MetafileSizeTest, WithoutPlaceableHeaderTheWindowExtentIsTheSize) {
    TempFiles files;
    TPicture picture;
    picture.LoadFromFile(files.Write("plain.wmf", WindowsMetafile(false)));

    EXPECT_EQ(picture.Width(), 1440);
    EXPECT_EQ(picture.Height(), 720);
}

TEST_F(MetafileSizeTest, BrokenRecordsKeepTheSizeAndDrawWithoutCrashing) {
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

// A build without the converters still tells a metafile from garbage, then
// refuses it and keeps what it held.
TEST(MetafileRefusalTest, ABuildWithoutMetafilesRefusesEachKind) {
    if (MetafilesSupported())
        GTEST_SKIP() << "built with metafiles";
    TempFiles files;
    for (const MetafileCase& metafile : Cases()) {
        TPicture picture;
        picture.Bitmap()->SetSize(3, 2);
        try {
            picture.LoadFromFile(files.Write(metafile.fileName, metafile.content));
            ADD_FAILURE() << metafile.name << ": no exception";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), QLatin1String(MetafileRefusal)) << metafile.name;
        }
        EXPECT_TRUE(picture.HoldsBitmap()) << metafile.name;
    }
}

} // namespace
