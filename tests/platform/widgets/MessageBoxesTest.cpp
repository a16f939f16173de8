/*
 * Checks the look of the boxes that ShowMessage and Application->ShowException open, as a
 * MessageBoxRecorder that lives through the calls collects them.
 */
#include "MessageBoxRecorder.h"
#include "QStringPrinter.h"
#include "widgets/Application.h"
#include "widgets/Dialogs.h"

#include <gtest/gtest.h>

namespace {

TEST(MessageBoxesTest, ShowMessageHasTitleTextAndOneOkButtonClosedByEscape) {
    MessageBoxRecorder recorder;
    ShowMessage("完成");
    // Must be an ASSERT: front() on an empty list is undefined.
    ASSERT_EQ(recorder.boxes.size(), 1);
    const ShownBox& box = recorder.boxes.front();
    EXPECT_EQ(box.caption, Application->Title());
    EXPECT_EQ(box.text, "完成");
    EXPECT_EQ(box.icon, QMessageBox::NoIcon);
    EXPECT_EQ(box.buttons, QStringList{"OK"});
    EXPECT_EQ(box.escapeButton, "OK");
}

TEST(MessageBoxesTest, ShowExceptionUsesStopIconAndFullStopRule) {
    MessageBoxRecorder recorder;
    // The two messages differ in their last character: the one ending in a bracket is shown as it
    // is, while the one ending in a letter gains a full stop, so "/tmp/x" becomes "/tmp/x.".
    Application->ShowException(Exception("Unknown picture file extension (txt)"));
    Application->ShowException(Exception("Cannot open file /tmp/x"));
    ASSERT_EQ(recorder.boxes.size(), 2);
    EXPECT_EQ(recorder.boxes[0].text, "Unknown picture file extension (txt)");
    EXPECT_EQ(recorder.boxes[1].text, "Cannot open file /tmp/x.");
    for (const ShownBox& box : recorder.boxes) {
        EXPECT_EQ(box.caption, Application->Title());
        EXPECT_EQ(box.icon, QMessageBox::Critical);
        EXPECT_EQ(box.buttons, QStringList{"OK"});
    }
}

} // namespace
