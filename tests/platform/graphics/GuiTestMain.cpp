#include <QGuiApplication>
#include <gtest/gtest.h>

// Image plugins and the SVG renderer want an application object; the tests
// never need a screen, not even when listed at build time.
int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
