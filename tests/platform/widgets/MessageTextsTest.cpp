#include "widgets/MessageTexts.h"

#include "QStringPrinter.h"

#include <gtest/gtest.h>

namespace {

struct TextCase {
    const char* input;
    const char* expected;
};

class ErrorBoxTextTest : public testing::TestWithParam<TextCase> {};

TEST_P(ErrorBoxTextTest, AddsFullStopOnlyAfterBytesAboveDot) {
    EXPECT_EQ(ErrorBoxText(QString::fromUtf8(GetParam().input)),
              QString::fromUtf8(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(
    Messages, ErrorBoxTextTest,
    testing::Values(
        TextCase{"", ""}, TextCase{"Bitmap image is not valid", "Bitmap image is not valid."},
        TextCase{"Unknown picture file extension (txt)", "Unknown picture file extension (txt)"},
        TextCase{"Stream read error.", "Stream read error."},
        TextCase{"Ends in a space ", "Ends in a space "}, TextCase{"Exclaims!", "Exclaims!"},
        TextCase{"Minus -", "Minus -"}, TextCase{"Comma,", "Comma,"},
        TextCase{"Slash /", "Slash /."}, TextCase{"Version 7", "Version 7."},
        TextCase{"Colon:", "Colon:."}, TextCase{"Tilde~", "Tilde~."}, TextCase{"完成", "完成."},
        TextCase{"Ends in CJK stop。", "Ends in CJK stop。."}));

struct TitleCase {
    const char* path;
    const char* expected;
};

class TitleFromExecutableTest : public testing::TestWithParam<TitleCase> {};

TEST_P(TitleFromExecutableTest, KeepsFirstCharacterAndLowersTheRest) {
    EXPECT_EQ(TitleFromExecutable(QString::fromUtf8(GetParam().path)),
              QString::fromUtf8(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(Executables, TitleFromExecutableTest,
                         testing::Values(TitleCase{"/usr/bin/Skeletonizer", "Skeletonizer"},
                                         TitleCase{"/opt/SKELETONIZER.EXE", "Skeletonizer"},
                                         TitleCase{"/opt/skeletonizer", "skeletonizer"},
                                         TitleCase{"/opt/My.Tool.bin", "My"},
                                         TitleCase{"/home/v1.2/ProjectOne", "Projectone"},
                                         TitleCase{"relative/DEMO", "Demo"},
                                         TitleCase{"/opt/.hidden", ""},
                                         TitleCase{"/opt/ÄBC", "Äbc"}));

} // namespace
