/*
 * Starts the program under test as a child process, feeds it the input and gathers its exit code
 * and both output streams into an Outcome. The display variables and the file size limit are
 * changed for the child, not for the tests.
 */
#include "RunSkeletonize.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <csignal>

Outcome RunSkeletonize(const QStringList& arguments, const QByteArray& input,
                       const QString& outputFile, rlim_t fileSizeLimit) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        environment.remove(QString::fromLatin1(name));
    QProcess process;
    process.setProcessEnvironment(environment);
    if (!outputFile.isEmpty())
        process.setStandardOutputFile(outputFile);
    process.setChildProcessModifier([fileSizeLimit] {
        // Writes past the limit then fail with EFBIG instead of killing.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{fileSizeLimit, fileSizeLimit};
        setrlimit(RLIMIT_FSIZE, &limit);
    });
    process.start(QStringLiteral(SKELETONIZE_PATH), arguments);
    process.write(input);
    // Ends the input; a program reading up to its end would otherwise wait for more.
    process.closeWriteChannel();
    process.waitForFinished(-1);
    // A crash gives -1, which no normal exit can give.
    const int exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    const QByteArray out = process.readAllStandardOutput();
    return {exitCode, QString::fromUtf8(out), QString::fromUtf8(process.readAllStandardError()),
            out};
}
