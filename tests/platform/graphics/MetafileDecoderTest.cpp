#include "graphics/MetafileDecoder.h"

#include "MetafileBuilder.h"
#include "TempFiles.h"
#include "core/Exception.h"
#include "graphics/TPicture.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

// A stand-in decoder: a shell script that misbehaves as a decoder taken over
// by a hostile file might.
QString StandIn(TempFiles& files, const char* script) {
    const QString path = files.Write("decoder", QByteArray("#!/bin/sh\n") + script + "\n");
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

QString FailureOf(const QString& program, const QByteArray& input) {
    try {
        RunMetafileDecoder(program, {}, input, 300ms);
    } catch (const Exception& error) {
        return error.Message();
    }
    return QStringLiteral("(no failure)");
}

struct MisbehaviourCase {
    const char* name;
    const char* script;
    const char* message;
};

class DecoderMisbehaviourTest : public testing::TestWithParam<MisbehaviourCase> {};

TEST_P(DecoderMisbehaviourTest, IsOneFailedPictureWithItsReason) {
    TempFiles files;
    // Larger than a pipe holds, so that a decoder that stops reading leaves
    // the input half written.
    const QByteArray input(1 << 20, 'x');

    EXPECT_EQ(FailureOf(StandIn(files, GetParam().script), input),
              QStringLiteral("Metafile could not be decoded: the decoder ") +
                  QLatin1String(GetParam().message));
}

INSTANTIATE_TEST_SUITE_P(
    StandIns, DecoderMisbehaviourTest,
    testing::Values(
        MisbehaviourCase{"Crashes", "kill -SEGV $$", "crashed (signal 11)"},
        MisbehaviourCase{"BreaksItsSandbox", "kill -SYS $$",
                         "was stopped by its sandbox (signal 31)"},
        MisbehaviourCase{"Hangs", "exec sleep 600", "did not finish within 0.3 s"},
        MisbehaviourCase{"HangsAfterClosingItsOutput", "exec sleep 600 >&- 2>&-",
                         "did not finish within 0.3 s"},
        MisbehaviourCase{"AnswersGarbage", "echo '<svg/>'", "gave an answer that is not a drawing"},
        MisbehaviourCase{"AnswersNothing", "exit 0", "gave an answer that is not a drawing"},
        MisbehaviourCase{"Complains", "echo 'no luck' >&2; exit 9",
                         "failed (exit status 9): no luck"},
        MisbehaviourCase{"RunsOutOfMemory", "exit 3", "ran out of its 1024 MiB of memory"}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(MetafileDecoderTest, AMissingDecoderIsNamed) {
    EXPECT_EQ(FailureOf(QStringLiteral("/nonexistent/skeletonize-metafile-decoder"), "x"),
              QStringLiteral("Metafile could not be decoded: the decoder is missing "
                             "(/nonexistent/skeletonize-metafile-decoder); the installation is "
                             "incomplete"));
}

TEST(MetafileDecoderTest, TheBuiltDecoderIsFoundAndAnswersWithSvg) {
    const QByteArray svg =
        RunMetafileDecoder(MetafileDecoderProgram(), {"emf", "100", "50"}, EnhancedMetafile(), 60s);
    EXPECT_TRUE(svg.contains("<svg")) << svg.constData();
}

// The variable points the program at another decoder; a bad one costs the
// picture, not the caller.
TEST(MetafileDecoderTest, APictureWhoseDecoderCrashesFailsToLoad) {
    TempFiles files;
    const QString path = files.Write("drawing.emf", EnhancedMetafile());
    qputenv("SKELETONIZER_METAFILE_DECODER", QFile::encodeName(StandIn(files, "kill -SEGV $$")));
    TPicture picture;
    QString message;
    try {
        picture.LoadFromFile(path);
    } catch (const Exception& error) {
        message = error.Message();
    }
    qunsetenv("SKELETONIZER_METAFILE_DECODER");

    EXPECT_EQ(message, QStringLiteral("Metafile could not be decoded: the decoder crashed "
                                      "(signal 11)"));
}

} // namespace
