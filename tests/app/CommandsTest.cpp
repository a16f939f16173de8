/*
 * Tests the main form's commands by clicking its real buttons and then checking control positions,
 * pixels, message texts and written files. The fixture answers the file dialogs from its own
 * fields and records message boxes, so nothing waits for a user. Input files are made in a
 * temporary folder, and the expected skeleton comes from calling the engine directly on the same
 * bitmap. Many expected positions of Image2 follow from Image1's left edge at 320 plus a width,
 * with a gap of 5 after skeletonizing and none after opening.
 */
#include "BitmapSurfaces.h"
#include "MessageBoxRecorder.h"
#include "MetafileBuilder.h"
#include "QStringPrinter.h"
#include "Skeletonize.h"
#include "Unit1.h"
#include "graphics/Metafile.h"
#include "widgets/Application.h"

#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QTemporaryDir>
#include <QtEndian>
#include <algorithm>
#include <cctype>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

namespace {

// Where the two images stand before any command has moved them.
const QRect kDesignedImage1{320, 24, 226, 218};
const QRect kDesignedImage2{320, 24, 105, 105};

// A grey picture with a filled white rectangle that thins to a short line.
TBitmap ShapePicture(int width, int height) {
    TBitmap bitmap;
    bitmap.SetSize(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // A margin of 10 columns and 20 rows stays grey: a 100 x 80 picture is white for x 10
            // to 89 and y 20 to 59. Any white at all needs a width above 20 and a height above 40.
            const bool inShape = x >= 10 && x < width - 10 && y >= 20 && y < height - 20;
            bitmap.Canvas()->SetPixel(x, y, inShape ? clWhite : TColor{0x808080});
        }
    return bitmap;
}

void SaveBitmap(const TBitmap& bitmap, const QString& fileName) {
    TPicture picture;
    *picture.Bitmap() = bitmap;
    picture.SaveToFile(fileName);
}

void WriteBytes(const QString& fileName, const QByteArray& bytes) {
    QFile file(fileName);
    // A failed ASSERT leaves only this helper, not the test that called it. The file is closed,
    // and so flushed, when the helper returns.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// What the engine alone makes of a bitmap, for comparing with what the
// command puts on screen.
TBitmap EngineResult(const TBitmap& source) {
    TBitmap result;
    BitmapTarget target(result);
    skel::Skeletonize(BitmapSource(source), target);
    return result;
}

TColor PixelOf(const TBitmap& bitmap, int x, int y) {
    return ColorFromRgb(bitmap.ScanLine(y)[x]);
}

// An empty bitmap passes too, so a size check is needed beside it to show that something was
// painted.
bool IsAllWhite(const TBitmap& bitmap) {
    for (int y = 0; y < bitmap.Height(); ++y)
        for (int x = 0; x < bitmap.Width(); ++x)
            if (PixelOf(bitmap, x, y) != clWhite)
                return false;
    return true;
}

// The live main form with its dialogs answered and its message boxes
// recorded instead of shown.
class CommandsTest : public testing::Test {
protected:
    CommandsTest() {
        // The answer function is shared by all dialogs and captures this fixture, so the
        // destructor has to remove it. The dialogs are counted even when the answer is a cancel.
        PictureDialog::SetAnswerForTesting(
            [this](PictureDialogKind kind, const QString&) -> std::optional<QString> {
                ++dialogsRun;
                return kind == PictureDialogKind::Open ? openAnswer : saveAnswer;
            });
    }
    ~CommandsTest() override { PictureDialog::SetAnswerForTesting(nullptr); }

    QString Path(const QString& name) const { return dir.filePath(name); }

    // The answer must be in place before the click, which runs the whole command. An empty
    // optional stands for a cancelled dialog.
    void Open(const std::optional<QString>& fileName) {
        openAnswer = fileName;
        form->OpenFile->click();
    }
    void Skeletonize() { form->Btn_Skinning->click(); }
    void Save(const QString& fileName) {
        saveAnswer = fileName;
        form->SaveContour->click();
    }

    QStringList Messages() const {
        QStringList texts;
        for (const ShownBox& box : boxes.boxes)
            texts.append(box.text);
        return texts;
    }

    // Members are destroyed in reverse order, so the form goes before the recorder and the folder
    // it may use.
    QTemporaryDir dir;
    MessageBoxRecorder boxes;
    std::unique_ptr<TForm1> form = std::make_unique<TForm1>(nullptr);
    std::optional<QString> openAnswer;
    std::optional<QString> saveAnswer;
    int dialogsRun = 0;
};

TEST_F(CommandsTest, SkeletonizeBeforeAnyOpenGivesAnEmptyResultThatIsNotSavedOverAFile) {
    Skeletonize();
    // 325 is 320 plus a picture width of 0 plus the gap of 5; the control's designed width of 226
    // plays no part.
    EXPECT_EQ(form->Image2->geometry(), QRect(325, 24, 0, 0));
    EXPECT_EQ(Messages(), QStringList{"完成"});
    EXPECT_EQ(boxes.boxes.front().caption, Application->Title());

    // Arbitrary recognisable content: a refused save must leave an existing file byte for byte as
    // it was.
    const QByteArray earlier = "BM an earlier result";
    WriteBytes(Path("result.bmp"), earlier);
    Save(Path("result.bmp"));
    EXPECT_EQ(Messages().last(),
              QStringLiteral("Cannot save file %1: the picture is empty.").arg(Path("result.bmp")));
    EXPECT_EQ(boxes.boxes.last().icon, QMessageBox::Critical);
    QFile kept(Path("result.bmp"));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), earlier);

    // Nor may the refusal leave a new file behind.
    Save(Path("new.bmp"));
    EXPECT_FALSE(QFile::exists(Path("new.bmp")));
}

// Centred by the size the box has on screen, not by its hint before it
// settles its layout.
TEST_F(CommandsTest, DoneMessageIsCentredOnTheScreen) {
    QRect shownAt;
    // The box is really shown for a moment, because its size is settled only then, and Ok is
    // returned as if it had been pressed.
    SetMessageBoxHook([&shownAt](QMessageBox& box) {
        box.show();
        shownAt = box.frameGeometry();
        box.hide();
        return int(QMessageBox::Ok);
    });
    Skeletonize();

    const QPoint screenCentre = QGuiApplication::primaryScreen()->availableGeometry().center();
    // A default QRect is invalid, so this fails if the hook never ran.
    ASSERT_TRUE(shownAt.isValid());
    // Two pixels of slack absorb the rounding of integer centres.
    EXPECT_LE((shownAt.center() - screenCentre).manhattanLength(), 2)
        << "centre at " << shownAt.center().x() << "," << shownAt.center().y() << " of "
        << shownAt.width() << "x" << shownAt.height();
}

// Unlike a save after skeletonizing an empty form, this one ends without any message.
TEST_F(CommandsTest, SaveBeforeAnythingWritesNoFile) {
    Save(Path("nothing.bmp"));
    EXPECT_FALSE(QFile::exists(Path("nothing.bmp")));
    EXPECT_TRUE(Messages().isEmpty());
}

TEST_F(CommandsTest, CancelledOpenBlanksBothImagesAtTheDesignedSize) {
    Open(std::nullopt);
    EXPECT_EQ(form->Image1->geometry(), kDesignedImage1);
    // 546 is Image1's left edge, 320, plus its width, 226.
    EXPECT_EQ(form->Image2->geometry(), QRect(546, 24, 226, 218));
    for (TImage* image : {form->Image1, form->Image2}) {
        ASSERT_TRUE(image->Picture()->HoldsBitmap());
        EXPECT_EQ(image->Picture()->Width(), 226);
        EXPECT_EQ(image->Picture()->Height(), 218);
        EXPECT_TRUE(IsAllWhite(*image->Picture()->Bitmap()));
    }
    EXPECT_TRUE(Messages().isEmpty());
}

TEST_F(CommandsTest, OpenSkeletonizeAndSaveABitmap) {
    const TBitmap source = ShapePicture(100, 80);
    SaveBitmap(source, Path("shape.bmp"));

    Open(Path("shape.bmp"));
    EXPECT_EQ(form->Image1->geometry(), QRect(320, 24, 100, 80));
    EXPECT_EQ(form->Image1->Picture()->Bitmap()->Image(), source.Image());
    EXPECT_EQ(form->Image2->geometry(), QRect(420, 24, 100, 80));
    EXPECT_TRUE(IsAllWhite(*form->Image2->Picture()->Bitmap()));

    // Computed from the source bitmap, not from the form, so the comparison is independent of the
    // command.
    const QImage expected = EngineResult(source).Image();
    Skeletonize();
    // The same picture now stands at 320 + 100 + 5, where opening had put it at 420.
    EXPECT_EQ(form->Image2->geometry(), QRect(425, 24, 100, 80));
    EXPECT_EQ(form->Image2->Picture()->Bitmap()->Image(), expected);
    EXPECT_EQ(form->Image1->Picture()->Bitmap()->Image(), source.Image());

    // A second run gives the same picture because the command reads Image1, which it leaves
    // unchanged, and not its own earlier result.
    Skeletonize();
    EXPECT_EQ(form->Image2->Picture()->Bitmap()->Image(), expected);
    EXPECT_EQ(Messages(), QStringList({"完成", "完成"}));

    // The name's extension does not change what is written.
    Save(Path("result.ico"));
    QFile saved(Path("result.ico"));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_TRUE(saved.read(2) == "BM");
    // Loading goes by the extension, so the bitmap needs a .bmp name to be read back as one.
    ASSERT_TRUE(QFile::copy(Path("result.ico"), Path("result.bmp")));
    TPicture reread;
    reread.LoadFromFile(Path("result.bmp"));
    EXPECT_EQ(reread.Bitmap()->Image(), expected);
}

TEST_F(CommandsTest, BlankingKeepsPixelsOfALargerBitmapOutsideTheControl) {
    SaveBitmap(ShapePicture(300, 260), Path("large.bmp"));
    Open(Path("large.bmp"));
    // Without this the control would follow its 300 x 260 picture instead of staying at 50 x 40.
    form->Image1->SetAutoSize(false);
    form->Image1->SetWidth(50);
    form->Image1->SetHeight(40);
    ClearImage(form->Image1);

    const TBitmap& bitmap = *form->Image1->Picture()->Bitmap();
    EXPECT_EQ(bitmap.Width(), 300);
    EXPECT_EQ(PixelOf(bitmap, 0, 0), clWhite);
    // Blanking covers x 0 to 49 and y 0 to 39, so this is the last blanked pixel and the next two
    // checks are the first ones kept. Both of those lie in the grey margin; inside the white shape
    // they could not tell kept from blanked.
    EXPECT_EQ(PixelOf(bitmap, 49, 39), clWhite);
    EXPECT_EQ(PixelOf(bitmap, 50, 0), TColor{0x808080});
    EXPECT_EQ(PixelOf(bitmap, 0, 40), TColor{0x808080});
}

TEST_F(CommandsTest, ShowButtonMakesImage1Visible) {
    form->Image1->SetVisible(false);
    form->Btn_ShowGraph->click();
    EXPECT_TRUE(form->Image1->Visible());
}

// One bad file and the error it must produce.
struct FailedOpen {
    const char* name;    // also names the test case
    QByteArray content;  // nothing is written when null
    const char* message; // %1 stands for the full file name
};

class FailedOpenTest : public CommandsTest, public testing::WithParamInterface<FailedOpen> {};

// Image1 keeps the white blank of the first step; Image2 is neither moved
// nor blanked.
TEST_P(FailedOpenTest, ShowsErrorAndSkipsTheRestOfTheCommand) {
    const FailedOpen& row = GetParam();
    const QString fileName = Path(QString::fromUtf8(row.name));
    // Tests for null, not for empty, so that a row could also ask for an empty file to be written.
    if (!row.content.isNull())
        WriteBytes(fileName, row.content);

    Open(fileName);
    EXPECT_EQ(Messages(), QStringList{QString::fromUtf8(row.message).replace("%1", fileName)});
    EXPECT_EQ(boxes.boxes.front().icon, QMessageBox::Critical);
    EXPECT_EQ(form->Image1->geometry(), kDesignedImage1);
    EXPECT_TRUE(IsAllWhite(*form->Image1->Picture()->Bitmap()));
    EXPECT_EQ(form->Image2->geometry(), kDesignedImage2);
    EXPECT_TRUE(form->Image2->Picture()->IsEmpty());
}

// The rows cover extensions that are not known, a missing file, and damaged content for each
// picture type. The truncated bitmap gives its length explicitly because it contains a zero byte.
INSTANTIATE_TEST_SUITE_P(
    Files, FailedOpenTest,
    testing::Values(FailedOpen{"notes.txt", "text", "Unknown picture file extension (.txt)"},
                    FailedOpen{"no_extension", "BM", "Unknown picture file extension (.)"},
                    FailedOpen{"absent.bmp", QByteArray(), "Cannot open file %1."},
                    FailedOpen{"garbage.bmp", QByteArray(64, 'x'), "Bitmap image is not valid."},
                    FailedOpen{"truncated.bmp", QByteArray("BM\x36\x00", 4), "Stream read error."},
                    FailedOpen{"garbage.ico", QByteArray(64, 'x'), "Icon image is not valid."},
                    FailedOpen{"garbage.emf", QByteArray(64, 'x'), "Metafile is not valid."},
                    FailedOpen{"garbage.wmf", QByteArray(64, 'x'), "Metafile is not valid."}),
    [](const testing::TestParamInfo<FailedOpen>& row) {
        std::string name = row.param.name;
        // Test names may hold only letters, digits and underscores, so "notes.txt" becomes
        // "notes_txt". Names must still differ after this.
        std::replace_if(
            name.begin(), name.end(), [](char c) { return !std::isalnum(c); }, '_');
        return name;
    });

TEST_F(CommandsTest, EmptyBmpFileOpensAsEmptyPictureAndImage1KeepsItsSize) {
    WriteBytes(Path("empty.bmp"), QByteArray(""));
    Open(Path("empty.bmp"));
    EXPECT_TRUE(Messages().isEmpty());
    EXPECT_EQ(form->Image1->geometry(), kDesignedImage1);
    EXPECT_EQ(form->Image1->Picture()->Width(), 0);
    // Image2 is placed by the control's kept width of 226, not by the picture's width of 0.
    EXPECT_EQ(form->Image2->geometry(), QRect(546, 24, 226, 218));
}

TEST_F(CommandsTest, IconInImage1BlocksOpeningUntilSkeletonizeReplacesIt) {
    QImage icon(16, 16, QImage::Format_ARGB32);
    icon.fill(Qt::white);
    ASSERT_TRUE(icon.save(Path("white.ico"), "ico"));
    Open(Path("white.ico"));
    ASSERT_TRUE(Messages().isEmpty());
    ASSERT_FALSE(form->Image1->Picture()->HoldsBitmap());
    EXPECT_EQ(form->Image1->geometry(), QRect(320, 24, 16, 16));

    Open(Path("white.ico"));
    // Still 1: the second open stops at blanking the icon, before it asks for a file.
    EXPECT_EQ(dialogsRun, 1);
    EXPECT_EQ(Messages(), QStringList{"Can only modify an image if it contains a bitmap."});

    Skeletonize();
    EXPECT_TRUE(form->Image1->Picture()->HoldsBitmap());
    EXPECT_EQ(form->Image1->Picture()->Width(), 0);
    // Placed by the icon's width, read before the icon was dropped.
    EXPECT_EQ(form->Image2->geometry(), QRect(341, 24, 0, 0));

    // The dialog appears again, which shows that the empty bitmap left by Skeletonize can be
    // blanked.
    Open(std::nullopt);
    EXPECT_EQ(dialogsRun, 2);
}

// A metafile may announce a page far larger than any bitmap we allow; the
// open command then stops at blanking Image2 with a clear error.
TEST_F(CommandsTest, HugeMetafileOpensButItsBlankIsRefused) {
    if (!MetafilesSupported())
        GTEST_SKIP() << "built without metafiles";
    // The page is 100 x 50 pixels; stretch its frame to 500,000 x 250,000.
    QByteArray emf = EnhancedMetafile();
    // These offsets hold the right and bottom edges of the frame in the metafile header, stored as
    // little-endian 32-bit numbers. Multiplying by 5000 turns 100 x 50 into 500,000 x 250,000.
    for (const int at : {32, 36})
        qToLittleEndian(qFromLittleEndian<qint32>(emf.data() + at) * 5000, emf.data() + at);
    WriteBytes(Path("huge.emf"), emf);

    Open(Path("huge.emf"));
    ASSERT_EQ(Messages().size(), 1);
    EXPECT_TRUE(Messages().front().startsWith("Bitmap too large ("))
        << Messages().front().toStdString();
    // Image1 took on the metafile's size, so loading itself succeeded and only the blank for
    // Image2 was refused.
    EXPECT_GT(form->Image1->Width(), 100'000);
    EXPECT_FALSE(form->Image1->Picture()->HoldsBitmap());
    // Paints just a corner of the huge picture. There is nothing to compare; the call only has to
    // come back.
    form->Image1->grab(QRect(0, 0, 64, 64));
}

TEST_F(CommandsTest, SaveIntoMissingFolderShowsCannotCreate) {
    SaveBitmap(ShapePicture(40, 60), Path("shape.bmp"));
    Open(Path("shape.bmp"));
    Skeletonize();
    // The folder is never created, so the save fails at creating the file, after a result already
    // exists.
    const QString fileName = Path("missing/result.bmp");
    Save(fileName);
    EXPECT_EQ(Messages(),
              QStringList({"完成", QStringLiteral("Cannot create file %1.").arg(fileName)}));
}

} // namespace
