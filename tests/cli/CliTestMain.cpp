#include <QApplication>
#include <gtest/gtest.h>

// The window's skeletonize command, the tests' oracle, works on an image
// control, which needs a QApplication; headless, so listing the tests at
// build time needs no display either.
int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
