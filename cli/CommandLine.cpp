#include "CommandLine.h"

#include "UsageError.h"

#include <QCommandLineParser>
#include <algorithm>
#include <thread>

namespace {

int DefaultJobs() {
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

int ParseJobs(const QString& text) {
    bool ok = false;
    const int jobs = text.toInt(&ok);
    if (!ok || jobs < 1)
        throw UsageError(QStringLiteral("invalid number of jobs '%1'").arg(text));
    return jobs;
}

} // namespace

Options ParseCommandLine(const QStringList& arguments) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Thins the pure-white shapes of each picture to lines one pixel wide and saves the\n"
        "result, red on black, as a 32-bit BMP: the same result the window saves.\n"
        "Reads BMP, PNG, ICO, EMF and WMF; icons and metafiles are drawn over white first."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption outputOption(
        {QStringLiteral("o"), QStringLiteral("output")},
        QStringLiteral("Folder for the results, each named after its picture with a .bmp "
                       "extension. For one picture, the result's file name instead, unless it "
                       "names a folder or ends with '/'."),
        QStringLiteral("path"));
    const QCommandLineOption jobsOption(
        {QStringLiteral("j"), QStringLiteral("jobs")},
        QStringLiteral("Pictures processed at once (default: %1, the number of cores).")
            .arg(DefaultJobs()),
        QStringLiteral("n"));
    parser.addOption(outputOption);
    parser.addOption(jobsOption);
    parser.addPositionalArgument(QStringLiteral("pictures"), QStringLiteral("Pictures to read."),
                                 QStringLiteral("picture..."));

    if (!parser.parse(arguments))
        throw UsageError(parser.errorText());
    if (parser.isSet(QStringLiteral("help")))
        parser.showHelp(0);
    if (parser.isSet(QStringLiteral("version")))
        parser.showVersion();

    Options options;
    options.inputs = parser.positionalArguments();
    if (options.inputs.isEmpty())
        throw UsageError(QStringLiteral("no pictures given"));
    options.output = parser.value(outputOption);
    if (options.output.isEmpty())
        throw UsageError(QStringLiteral("no output given (-o)"));
    options.jobs = parser.isSet(jobsOption) ? ParseJobs(parser.value(jobsOption)) : DefaultJobs();
    return options;
}
