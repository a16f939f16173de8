#include "QStringPrinter.h"
#include "Unit1.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace {

// A folder tree made current before the form is created, as if the program
// had been started there.
class FileBrowsingTest : public testing::Test {
protected:
    FileBrowsingTest() {
        const QDir root(folder.path());
        for (const char* name : {"a.bmp", "B.BMP", "c.bmpx", "d.txt", "e.bm", ".hidden.bmp",
                                 "sub.bmp/inner.BMP", "sub.bmp/other.txt"}) {
            root.mkpath(QFileInfo(root.filePath(name)).path());
            QFile(root.filePath(name)).open(QIODevice::WriteOnly);
        }
        root.mkdir("Pictures");
        root.mkdir(".cache");
        QDir::setCurrent(tree);
        form = std::make_unique<TForm1>(nullptr);
    }
    ~FileBrowsingTest() override { QDir::setCurrent(startDirectory); }

    QListWidgetItem* FolderEntry(const QString& name) const {
        const auto found = form->DirectoryListBox1->findItems(name, Qt::MatchExactly);
        return found.size() == 1 ? found.front() : nullptr;
    }

    void OpenWithEnter(const QString& name) {
        QListWidgetItem* entry = FolderEntry(name);
        ASSERT_NE(entry, nullptr) << name.toStdString();
        form->DirectoryListBox1->setCurrentItem(entry);
        QTest::keyClick(form->DirectoryListBox1, Qt::Key_Return);
    }

    const QString startDirectory = QDir::currentPath();
    QTemporaryDir folder;
    const QString tree = QDir(folder.path()).canonicalPath();
    std::unique_ptr<TForm1> form;
};

TEST_F(FileBrowsingTest, FileListShowsMatchingPlainFilesSortedWhateverTheirCase) {
    EXPECT_EQ(form->FileListBox1->Directory(), tree);
    EXPECT_EQ(form->FileListBox1->Items(), QStringList({"a.bmp", "B.BMP", "c.bmpx"}));
}

TEST_F(FileBrowsingTest, FolderListShowsPathThenVisibleSubfolders) {
    QStringList expected = tree.split('/', Qt::SkipEmptyParts);
    expected.prepend("/");
    const qsizetype current = expected.size() - 1;
    expected.append({"Pictures", "sub.bmp"});
    EXPECT_EQ(form->DirectoryListBox1->Items(), expected);
    EXPECT_EQ(form->DirectoryListBox1->currentRow(), current);
}

TEST_F(FileBrowsingTest, OpeningAFolderMovesFileListAndCurrentDirectory) {
    OpenWithEnter("sub.bmp");
    EXPECT_EQ(form->DirectoryListBox1->Directory(), tree + "/sub.bmp");
    EXPECT_EQ(QDir::currentPath(), tree + "/sub.bmp");
    EXPECT_EQ(form->FileListBox1->Items(), QStringList({"inner.BMP"}));
    EXPECT_EQ(form->DirectoryListBox1->Items().last(), "sub.bmp");

    OpenWithEnter(QFileInfo(tree).fileName());
    EXPECT_EQ(QDir::currentPath(), tree);
    EXPECT_EQ(form->FileListBox1->Items(), QStringList({"a.bmp", "B.BMP", "c.bmpx"}));
}

TEST_F(FileBrowsingTest, DoubleClickOpensAFolderToo) {
    QListWidget* list = form->DirectoryListBox1;
    QListWidgetItem* entry = FolderEntry("Pictures");
    ASSERT_NE(entry, nullptr);
    list->scrollToItem(entry);
    const QPointF at = list->visualItemRect(entry).center();
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease,
                              QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease}) {
        QMouseEvent event(type, at, list->viewport()->mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(list->viewport(), &event);
    }
    EXPECT_EQ(QDir::currentPath(), tree + "/Pictures");
    EXPECT_TRUE(form->FileListBox1->Items().isEmpty());
}

TEST_F(FileBrowsingTest, FilterEntrySetsTheFileListMask) {
    form->FileListBox1->SetMask("*.txt");
    EXPECT_EQ(form->FileListBox1->Items(), QStringList({"d.txt"}));
    form->FilterComboBox1->setCurrentIndex(-1);
    form->FilterComboBox1->setCurrentIndex(0);
    EXPECT_EQ(form->FileListBox1->Mask(), "*.bmp*");
    EXPECT_EQ(form->FileListBox1->Items(), QStringList({"a.bmp", "B.BMP", "c.bmpx"}));
}

// The machine may have a single drive, so a folder of the tree stands in for
// a second one.
TEST_F(FileBrowsingTest, EachDriveRemembersItsOwnFolder) {
    QComboBox* drives = form->DriveComboBox1;
    const QString otherDrive = tree + "/sub.bmp";
    drives->addItem(otherDrive, otherDrive);
    const int home = drives->currentIndex();

    OpenWithEnter("Pictures");
    drives->setCurrentIndex(drives->count() - 1);
    EXPECT_EQ(form->DirectoryListBox1->Directory(), otherDrive);
    EXPECT_EQ(QDir::currentPath(), otherDrive);
    EXPECT_EQ(form->FileListBox1->Items(), QStringList({"inner.BMP"}));

    drives->setCurrentIndex(home);
    EXPECT_EQ(form->DirectoryListBox1->Directory(), tree + "/Pictures");
    EXPECT_EQ(QDir::currentPath(), tree + "/Pictures");
}

} // namespace
