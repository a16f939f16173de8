#include "AnalysisTables.h"
#include "Batch.h"
#include "CommandLine.h"
#include "GuiPictures.h"
#include "LineFiles.h"
#include "OutputPlan.h"
#include "ProgressReport.h"
#include "ResultFile.h"
#include "core/Exception.h"
#include "graphics/FileIo.h"
#include "graphics/PictureFormat.h"

#include <QElapsedTimer>
#include <QFile>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

// Where our own messages go; see TakeStandardError.
std::FILE* messages = stderr;

// Codecs' warnings (a PNG's complaint, a TIFF's unknown tag) would stand
// between the reports; each failed picture is already reported once, in
// our words. What ends the program is still said.
void KeepFatalQtMessages(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtFatalMsg)
        std::fprintf(messages, "skeletonize: %s\n", qUtf8Printable(message));
}

int TerminalColumns(std::FILE* stream) {
    const int fd = fileno(stream);
    winsize size{};
    if (!isatty(fd))
        return 0;
    return ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 ? size.ws_col : 80;
}

// Some codecs print their errors straight to file descriptor 2 (libpng's
// "Read Error"). Our own messages get a stream of their own on the real
// standard error, and descriptor 2 goes nowhere.
std::FILE* TakeStandardError() {
    const int ours = dup(STDERR_FILENO);
    const int nowhere = open("/dev/null", O_WRONLY | O_CLOEXEC);
    std::FILE* stream = ours >= 0 ? fdopen(ours, "w") : nullptr;
    if (!stream || nowhere < 0)
        return stderr;
    std::setvbuf(stream, nullptr, _IONBF, 0);
    dup2(nowhere, STDERR_FILENO);
    close(nowhere);
    return stream;
}

// Text in metafiles needs the font database, which only a GUI application
// object provides, at several times the start-up of a picture's work.
// Standard input cannot be looked at in advance, so it gets one too. Image
// readers need no application object at all.
bool NeedsFonts(const std::vector<Job>& jobs) {
    for (const Job& job : jobs) {
        if (job.input == QLatin1String("-"))
            return true;
        QFile file(job.input);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const PictureFormat* format = RecogniseFormat(file.peek(RecognitionBytes));
        if (format && format->reader == PictureFormat::Reader::Metafile)
            return true;
    }
    return false;
}

QStringList Arguments(int argc, char** argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << DecodeFileName(QByteArray(argv[i]));
    return arguments;
}

// The tables and lines cover the pictures that succeeded; each failure was reported.
bool WriteTables(const Options& options, const BatchResult& result) {
    bool written = true;
    const auto write = [&](const QString& fileName, const auto& writeTable) {
        if (fileName.isEmpty())
            return;
        try {
            writeTable(fileName);
        } catch (const Exception& e) {
            std::fprintf(messages, "skeletonize: %s\n", e.what());
            written = false;
        }
    };
    const bool volumes = options.picture.volume;
    write(options.stats,
          [&](const QString& name) { WriteTable(name, StatsTable(result.analyses, volumes)); });
    write(options.branches, [&](const QString& name) {
        WriteBranchTable(name, result.analyses, volumes, PictureThreads(options.picture));
    });
    write(options.lines, [&](const QString& name) { WriteLinesFile(name, result.lines); });
    return written;
}

// Every folder a result or table goes in, so that a mistyped path fails
// before any picture is read. A result's folder that cannot take it fails
// only its own picture.
void PrepareDestinations(const Options& options, std::vector<Job>& jobs) {
    for (const QString& table : {options.stats, options.branches, options.lines})
        if (!table.isEmpty())
            PrepareDestination(table);
    for (Job& job : jobs) {
        if (!job.error.isEmpty())
            continue;
        try {
            PrepareDestination(job.output);
        } catch (const Exception& e) {
            job.error = e.Message();
        }
    }
}

// Reports an error that stops the program before its work, and gives its exit status: 2 for a
// mistake in the arguments, 1 for anything else.
int Stop(const Exception& e) {
    if (e.GetKind() != Exception::Kind::Usage) {
        std::fprintf(stderr, "skeletonize: %s\n", e.what());
        return 1;
    }
    std::fprintf(stderr, "skeletonize: %s\nTry 'skeletonize --help' for more information.\n",
                 e.what());
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    qInstallMessageHandler(KeepFatalQtMessages);
    QCoreApplication::setApplicationName(QStringLiteral("skeletonize"));
    QCoreApplication::setApplicationVersion(QStringLiteral(SKEL_VERSION));

    Options options;
    std::vector<Job> jobs;
    try {
        options = ParseCommandLine(Arguments(argc, argv));
        const QString extension = options.picture.format.isEmpty()
                                      ? QStringLiteral("bmp")
                                      : options.picture.format.toLower();
        // A volume's slices may be a folder's pictures, one volume.
        jobs = PlanOutputs({options.inputs, options.output, options.recursive, extension,
                            options.picture.volume && options.recursive});
        if (options.output == QLatin1String("-") && isatty(STDOUT_FILENO))
            throw UsageError(QStringLiteral("will not write a picture to a terminal; redirect "
                                            "standard output to a file or a pipe"));
    } catch (const Exception& e) {
        return Stop(e);
    }
    std::unique_ptr<QCoreApplication> app;
    try {
        PrepareDestinations(options, jobs);
        if (NeedsFonts(jobs))
            app = ApplicationForFonts(argc, argv);
    } catch (const Exception& e) {
        return Stop(e);
    }

    QElapsedTimer clock;
    clock.start();
    messages = TakeStandardError();
    RemovePartFilesOnTermination();
    ProgressReport report(messages, static_cast<int>(jobs.size()), TerminalColumns(messages));
    const BatchResult result = RunBatch(jobs, options.picture, options.jobs, report);
    // Standard output may be carrying a result or a table.
    const bool carrying = options.output == QLatin1String("-") ||
                          options.stats == QLatin1String("-") ||
                          options.branches == QLatin1String("-");
    std::FILE* summary = carrying ? messages : stdout;
    std::fprintf(summary, "%d %s, %.1f megapixels, %.2f s", result.succeeded,
                 result.succeeded == 1 ? "picture" : "pictures",
                 static_cast<double>(result.pixels) / 1e6,
                 static_cast<double>(clock.elapsed()) / 1e3);
    if (result.failed > 0)
        std::fprintf(summary, "; %d failed", result.failed);
    std::fprintf(summary, "\n");
    return WriteTables(options, result) && result.failed == 0 ? 0 : 1;
}
