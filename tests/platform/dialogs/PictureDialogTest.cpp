#include "dialogs/TOpenPictureDialog.h"
#include "dialogs/TSavePictureDialog.h"

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Runs `act` on the file dialog once it is showing modally. Should `act`
// leave it open, the dialog is cancelled so that a failing test ends.
void WhenDialogShows(std::function<void(QFileDialog&)> act) {
    QTimer::singleShot(0, [act = std::move(act)] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        act(*dialog);
        QTimer::singleShot(0, dialog, [dialog] {
            ADD_FAILURE() << "the dialog stayed open";
            dialog->reject();
        });
    });
}

QLineEdit& FileNameEdit(QFileDialog& dialog) {
    auto* edit = dialog.findChild<QLineEdit*>("fileNameEdit");
    if (edit == nullptr)
        throw std::runtime_error("the file dialog has no file name box");
    return *edit;
}

void TypeAndEnter(QFileDialog& dialog, const QString& text) {
    // Keys go to the focus widget of the active window.
    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    QLineEdit& edit = FileNameEdit(dialog);
    edit.setFocus();
    edit.clear();
    QTest::keyClicks(&edit, text);
    QTest::keyClick(&edit, Qt::Key_Return);
}

TEST(PictureDialogTest, TypedNameIsTakenAsTypedAndOfferedAgain) {
    QTemporaryDir dir;
    const QString typed = dir.filePath("new picture");
    TSavePictureDialog dialog;

    WhenDialogShows([&](QFileDialog& shown) { TypeAndEnter(shown, typed); });
    ASSERT_TRUE(dialog.Execute());
    EXPECT_EQ(dialog.FileName(), typed);

    QStringList offered;
    WhenDialogShows([&](QFileDialog& shown) {
        offered = shown.selectedFiles();
        shown.reject();
    });
    EXPECT_FALSE(dialog.Execute());
    EXPECT_EQ(offered, QStringList({typed}));
    EXPECT_EQ(dialog.FileName(), typed);
}

TEST(PictureDialogTest, OpenAcceptsAFileThatDoesNotExist) {
    QTemporaryDir dir;
    const QString typed = dir.filePath("missing.bmp");
    TOpenPictureDialog dialog;

    WhenDialogShows([&](QFileDialog& shown) { TypeAndEnter(shown, typed); });
    ASSERT_TRUE(dialog.Execute());
    EXPECT_EQ(dialog.FileName(), typed);
}

TEST(PictureDialogTest, TestAnswerReplacesTheDialog) {
    std::vector<std::pair<PictureDialogKind, QString>> asked;
    std::optional<QString> answer = QStringLiteral("relative.bmp");
    PictureDialog::SetAnswerForTesting([&](PictureDialogKind kind, const QString& offered) {
        asked.emplace_back(kind, offered);
        return answer;
    });
    TOpenPictureDialog open;
    TSavePictureDialog save;

    EXPECT_TRUE(open.Execute());
    EXPECT_EQ(open.FileName(), QDir::current().absoluteFilePath("relative.bmp"));
    answer.reset();
    EXPECT_FALSE(open.Execute());
    EXPECT_EQ(open.FileName(), QDir::current().absoluteFilePath("relative.bmp"));
    EXPECT_FALSE(save.Execute());
    PictureDialog::SetAnswerForTesting(nullptr);

    ASSERT_EQ(asked.size(), 3u);
    EXPECT_EQ(asked[1], std::pair(PictureDialogKind::Open, open.FileName()));
    EXPECT_EQ(asked[2], std::pair(PictureDialogKind::Save, QString()));
}

// Once only, and without the dialog; the next time the dialog offers what was chosen.
TEST(PictureDialogTest, ChosenNameConfirmsTheNextExecuteAlone) {
    std::vector<QString> offered;
    PictureDialog::SetAnswerForTesting(
        [&](PictureDialogKind, const QString& name) -> std::optional<QString> {
            offered.push_back(name);
            return std::nullopt;
        });
    TOpenPictureDialog open;

    open.ChooseNext(QStringLiteral("given.bmp"));
    EXPECT_TRUE(open.Execute());
    EXPECT_EQ(open.FileName(), QDir::current().absoluteFilePath("given.bmp"));
    EXPECT_TRUE(offered.empty());
    EXPECT_FALSE(open.Execute());
    PictureDialog::SetAnswerForTesting(nullptr);

    EXPECT_EQ(offered, std::vector<QString>{open.FileName()});
}

} // namespace
