#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

namespace {

// The real program in its own process: only there do the application
// object, the forms and Qt meet their end after the event loop.
TEST(ExitPathTest, ClosingTheMainWindowEndsTheProgramWithStatusZero) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("QT_PLUGIN_PATH", SKEL_TEST_PLUGIN_PATH);
    environment.insert("QT_QPA_GENERIC_PLUGINS", "wmclose");
    QProcess program;
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);

    program.start(SKEL_SKELETONIZER_PATH, QStringList());
    ASSERT_TRUE(program.waitForStarted()) << program.errorString().toStdString();
    // Generous: a hang is a failure, a slow machine is not.
    ASSERT_TRUE(program.waitForFinished(60000)) << "still running after its window was closed";

    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << "crashed";
    EXPECT_EQ(program.exitCode(), 0);
}

} // namespace
