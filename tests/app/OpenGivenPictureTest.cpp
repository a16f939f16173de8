#include "QStringPrinter.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QMessageBox>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <ostream>

void PrintTo(const QRect& rect, std::ostream* out) {
    *out << rect.x() << "," << rect.y() << " " << rect.width() << "x" << rect.height();
}

namespace {

const QRect kDesignedImage1{320, 24, 226, 218};
const QRect kDesignedImage2{320, 24, 105, 105};

// A grey picture with a white rectangle in it.
QImage ShapePicture(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(0x80, 0x80, 0x80));
    for (int y = 20; y < height - 20; ++y)
        for (int x = 10; x < width - 10; ++x)
            image.setPixel(x, y, 0xFFFFFFFFu);
    return image;
}

bool IsAllWhite(const QImage& image) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if ((image.pixel(x, y) & 0xFFFFFFu) != 0xFFFFFFu)
                return false;
    return true;
}

QRect RectFrom(const QString& text) {
    const QStringList parts = text.split(QLatin1Char(','));
    return parts.size() == 4
               ? QRect(parts[0].toInt(), parts[1].toInt(), parts[2].toInt(), parts[3].toInt())
               : QRect();
}

// What the real program showed after starting with its arguments in the folder `dir`, as the
// open probe reports it.
struct Shown {
    QStringList boxes; // "icon|caption|text" each
    QRect image1, image2;
    QImage picture1, picture2;
};

Shown RunProgram(const QTemporaryDir& dir, const QStringList& arguments) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("QT_PLUGIN_PATH", SKEL_TEST_PLUGIN_PATH);
    environment.insert("QT_QPA_GENERIC_PLUGINS", "openprobe");
    environment.insert("OPEN_PROBE_IMAGE1", dir.filePath("shown1.png"));
    environment.insert("OPEN_PROBE_IMAGE2", dir.filePath("shown2.png"));
    QProcess program;
    program.setProcessEnvironment(environment);
    program.setWorkingDirectory(dir.path());
    program.setProcessChannelMode(QProcess::SeparateChannels);
    program.start(SKEL_SKELETONIZER_PATH, arguments);
    Shown shown;
    if (!program.waitForStarted()) {
        ADD_FAILURE() << program.errorString().toStdString();
        return shown;
    }
    // Generous: a hang is a failure, a slow machine is not.
    if (!program.waitForFinished(60000)) {
        program.kill();
        program.waitForFinished();
        ADD_FAILURE() << "the program did not end";
    }
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << "crashed";
    EXPECT_EQ(program.exitCode(), 0);
    for (const QByteArray& line : program.readAllStandardOutput().split('\n')) {
        const QString text = QString::fromUtf8(line);
        if (text.startsWith("box "))
            shown.boxes.append(text.mid(4));
        else if (text.startsWith("Image1 "))
            shown.image1 = RectFrom(text.mid(7));
        else if (text.startsWith("Image2 "))
            shown.image2 = RectFrom(text.mid(7));
    }
    shown.picture1 = QImage(dir.filePath("shown1.png"));
    shown.picture2 = QImage(dir.filePath("shown2.png"));
    return shown;
}

TEST(OpenGivenPictureTest, APictureGivenIsOpenedAndPlacedAsTheOpenCommandDoes) {
    QTemporaryDir dir;
    const QImage source = ShapePicture(100, 80);
    ASSERT_TRUE(source.save(dir.filePath("shape.bmp"), "BMP"));

    const Shown shown = RunProgram(dir, {"shape.bmp"});

    EXPECT_EQ(shown.boxes, QStringList());
    EXPECT_EQ(shown.image1, QRect(320, 24, 100, 80));
    EXPECT_EQ(shown.image2, QRect(420, 24, 100, 80));
    EXPECT_EQ(shown.picture1.convertToFormat(QImage::Format_RGB32), source);
    EXPECT_EQ(shown.picture2.size(), QSize(100, 80));
    EXPECT_TRUE(IsAllWhite(shown.picture2));
}

TEST(OpenGivenPictureTest, WithoutAPictureNothingIsOpened) {
    QTemporaryDir dir;
    const Shown shown = RunProgram(dir, {});
    EXPECT_EQ(shown.boxes, QStringList());
    EXPECT_EQ(shown.image1, kDesignedImage1);
    EXPECT_EQ(shown.image2, kDesignedImage2);
}

struct FailedStart {
    const char* name;    // the file given, relative to the working folder
    QByteArray content;  // nothing is written when null
    const char* message; // %1 stands for the full file name
};

class FailedStartTest : public testing::TestWithParam<FailedStart> {};

// The open command's box, over the window, with the full name the open dialog would have
// given; Image1 keeps the white blank of the command's first step, Image2 its design.
TEST_P(FailedStartTest, ShowsTheOpenCommandsMessage) {
    const FailedStart& row = GetParam();
    QTemporaryDir dir;
    const QString fileName = QString::fromUtf8(row.name);
    if (!row.content.isNull()) {
        QFile file(dir.filePath(fileName));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(row.content);
    }

    const Shown shown = RunProgram(dir, {fileName});

    const QString message =
        QString::fromUtf8(row.message).replace("%1", QDir(dir.path()).absoluteFilePath(fileName));
    EXPECT_EQ(
        shown.boxes,
        QStringList{
            QStringLiteral("%1|Skeletonizer|%2").arg(int(QMessageBox::Critical)).arg(message)});
    EXPECT_EQ(shown.image1, kDesignedImage1);
    EXPECT_TRUE(IsAllWhite(shown.picture1));
    EXPECT_EQ(shown.image2, kDesignedImage2);
}

INSTANTIATE_TEST_SUITE_P(
    Files, FailedStartTest,
    testing::Values(FailedStart{"absent.bmp", QByteArray(), "Cannot open file %1."},
                    FailedStart{"garbage.bmp", QByteArray(64, 'x'), "Bitmap image is not valid."},
                    FailedStart{"notes.txt", "text", "Unknown picture file extension (.txt)"}),
    [](const testing::TestParamInfo<FailedStart>& row) {
        return std::string(row.param.name).substr(0, std::string(row.param.name).find('.'));
    });

} // namespace
