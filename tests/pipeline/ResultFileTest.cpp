#include "ResultFile.h"

#include "TempFiles.h"
#include "core/Exception.h"

#include <QDir>
#include <csignal>
#include <gtest/gtest.h>

namespace {

class ResultFileTest : public testing::Test, protected TempFiles {
protected:
    // The folder's files, part files included.
    QStringList Files() const { return QDir(Path("")).entryList(QDir::Files | QDir::Hidden); }
};

TEST_F(ResultFileTest, AFailedWriteKeepsTheOldFileAndLeavesNothingElse) {
    const QString result = Write("result.bmp", "old");
    const struct {
        const char* what;
        std::function<bool(QIODevice&)> write;
    } rows[] = {
        {"refused", [](QIODevice& device) { return device.write("new") == 3 && false; }},
        {"thrown",
         [](QIODevice& device) -> bool {
             device.write("new");
             throw Exception(QStringLiteral("Bitmap too large to save as BMP (40000x40000)"));
         }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_ANY_THROW(WriteResultFile(result, row.write));
        EXPECT_EQ(Read(result), "old");
        EXPECT_EQ(Files(), QStringList{"result.bmp"});
    }
}

TEST_F(ResultFileTest, LargeWritesArePutTogetherInTheirOrder) {
    QByteArray large(300'000, Qt::Uninitialized);
    for (qsizetype i = 0; i < large.size(); ++i)
        large[i] = static_cast<char>(i * 7 + i / 251);
    WriteResultFile(Path("result.bin"), [&](QIODevice& device) {
        // A header patched after the data, as TIFF's directory is.
        return device.write(large.left(5)) == 5 && device.write(large.mid(5)) == large.size() - 5 &&
               device.seek(1) && device.write("abc", 3) == 3 && device.seek(device.size());
    });
    EXPECT_EQ(Read(Path("result.bin")), large.left(1) + "abc" + large.mid(4));
}

using ResultFileDeathTest = ResultFileTest;

TEST_F(ResultFileDeathTest, TerminationRemovesThePartFile) {
    // Forked without exec, so that the child writes in this test's folder: a re-run child would
    // write in a folder of its own, leave it behind, and the checks below would see nothing.
    GTEST_FLAG_SET(death_test_style, "fast");
    const QString result = Write("result.png", "old");
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        EXPECT_EXIT(
            {
                RemovePartFilesOnTermination();
                WriteResultFile(result, [&](QIODevice& device) {
                    device.write("half");
                    std::raise(signal);
                    return true;
                });
            },
            testing::KilledBySignal(signal), "");
        EXPECT_EQ(Read(result), "old");
        EXPECT_EQ(Files(), QStringList{"result.png"});
    }
}

} // namespace
