#include "CommandLine.h"

#include "LineFiles.h"
#include "OptionTable.h"
#include "ResultFile.h"
#include "SkeletonizeVolume.h"
#include "ThreadTeam.h"
#include "VolumeSpacing.h"
#include "core/Exception.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <limits>
#include <string_view>

namespace {

const char* const Description =
    "Thins the shapes of each picture to lines one pixel wide and saves the result.\n"
    "\n"
    "Shapes: by default the exactly white pixels, as in the window. --threshold T\n"
    "selects the pixels whose grey value (11 R + 16 G + 5 B) / 32 is at least T;\n"
    "--threshold otsu finds T from the picture's grey histogram. --invert selects\n"
    "the other pixels instead, for dark ink on light paper: a scan usually needs\n"
    "--invert --threshold otsu. Fully transparent pixels of PNG, TIFF, GIF and WebP\n"
    "pictures are never shapes; BMP has no transparency.\n"
    "\n"
    "Pictures are recognised by their content: BMP, PNG, JPEG, TIFF (each page of a\n"
    "multi-page TIFF gives a result of its own, NAME-p2 and so on), GIF (the first\n"
    "frame), WebP, PBM/PGM/PPM, ICO, EMF and WMF; icons and metafiles are drawn\n"
    "over white first. '-' reads one picture from standard input.\n"
    "\n"
    "Results are written as BMP unless -o's extension or --format says PNG or TIFF\n"
    "(both compressed losslessly). With no option each result is the window's:\n"
    "red on black, as a 32-bit BMP.\n"
    "\n"
    "Analysis: --stats and --branches measure each skeleton after dropping the\n"
    "staircase corners that no 8-connection needs. End points have one neighbour;\n"
    "junctions are where three or more branches meet, touching junction cells\n"
    "counted once. Loops are the independent loops, however they are joined: per\n"
    "piece, branches - end points - junctions + 1; a closed loop without end points\n"
    "or junctions is an isolated loop, counted among loops too. Lengths count 1 per\n"
    "side step and 1.414 per diagonal one. --prune L removes, again and again,\n"
    "each branch shorter than L from an end point to a junction, unless it is all\n"
    "of its piece, and draws what is left.";

int ParseJobs(const QString& text) {
    bool ok = false;
    const int jobs = text.toInt(&ok);
    if (!ok || jobs < 1)
        throw UsageError(QStringLiteral("invalid number of jobs '%1'").arg(text));
    return jobs;
}

int ParseThreads(const QString& text) {
    bool ok = false;
    const int threads = text.toInt(&ok);
    if (!ok || threads < 1 || threads > kMostThreads)
        throw UsageError(QStringLiteral("invalid number of threads '%1': give 1 to %2")
                             .arg(text)
                             .arg(kMostThreads));
    return threads;
}

void ParseThreshold(const QString& text, ShapeSelection& shapes) {
    if (text == QLatin1String("otsu")) {
        shapes.otsu = true;
        return;
    }
    bool ok = false;
    shapes.threshold = text.toInt(&ok);
    if (!ok || shapes.threshold < 0 || shapes.threshold > kMostThreshold)
        throw UsageError(QStringLiteral("invalid threshold '%1': give 0 to %2 or 'otsu'")
                             .arg(text)
                             .arg(kMostThreshold));
}

ResultStyle ParseStyle(const QString& text) {
    if (text == QLatin1String("red"))
        return ResultStyle::Red;
    if (text == QLatin1String("mask"))
        return ResultStyle::Mask;
    if (text == QLatin1String("overlay"))
        return ResultStyle::Overlay;
    throw UsageError(QStringLiteral("invalid style '%1': give red, mask or overlay").arg(text));
}

double ParsePrune(const QString& text) {
    bool ok = false;
    const double length = text.toDouble(&ok);
    if (!ok || !(length > 0) || length > kLongestPrune)
        throw UsageError(
            QStringLiteral("invalid prune length '%1': give a length in pixels above 0").arg(text));
    return length;
}

qint64 ParseLimit(const QString& text, const QString& option, qint64 most) {
    bool ok = false;
    const qint64 limit = text.toLongLong(&ok);
    if (!ok || limit < 1 || limit > most)
        throw UsageError(
            QStringLiteral("invalid %1 '%2': give 1 to %3").arg(option, text).arg(most));
    return limit;
}

double ParseSimplify(const QString& text) {
    bool ok = false;
    const double tolerance = text.toDouble(&ok);
    if (!ok || !(tolerance >= 0) || tolerance > kLongestPrune)
        throw UsageError(
            QStringLiteral("invalid tolerance '%1': give a distance in pixels, 0 or more")
                .arg(text));
    return tolerance;
}

// The defaults --help shows that depend on the machine or on PictureLimits.
QString Default(std::string_view name) {
    const PictureLimits limits;
    if (name == "jobs")
        return QString::number(skel::HardwareThreads());
    if (name == "max-pixels")
        return QString::number(limits.maxPixels);
    if (name == "max-pages")
        return QString::number(limits.maxPages);
    if (name == "max-memory")
        return QString::number(limits.maxMemoryMib);
    return {};
}

QCommandLineOption MakeOption(const OptionRow& row) {
    QStringList names;
    if (row.letter)
        names << QLatin1String(row.letter);
    names << QLatin1String(row.name);
    QString help = QString::fromUtf8(row.help);
    if (help.contains(QLatin1String("%1")))
        help = help.arg(Default(row.name));
    return QCommandLineOption(names, help,
                              row.valueName ? QLatin1String(row.valueName) : QString());
}

// The usage line names the program after the application object's first
// argument; the program makes one only when metafiles need fonts.
[[noreturn]] void ShowHelp(QCommandLineParser& parser, const QString& program) {
    if (QCoreApplication::instance())
        parser.showHelp(0);
    QByteArray name = program.toLocal8Bit();
    int argc = 1;
    char* argv[] = {name.data(), nullptr};
    const QCoreApplication app(argc, argv);
    parser.showHelp(0);
}

} // namespace

Options ParseCommandLine(const QStringList& arguments) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QString::fromLatin1(Description));
    parser.addHelpOption();
    parser.addVersionOption();
    for (const OptionRow& row : OptionRows())
        parser.addOption(MakeOption(row));
    parser.addPositionalArgument(QStringLiteral("pictures"),
                                 QStringLiteral("Pictures to read, folders with -r, '-' for "
                                                "standard input."),
                                 QStringLiteral("picture..."));

    if (!parser.parse(arguments))
        throw UsageError(parser.errorText());
    if (parser.isSet(QStringLiteral("help")))
        ShowHelp(parser, arguments.front());
    if (parser.isSet(QStringLiteral("version")))
        parser.showVersion();

    Options options;
    options.inputs = parser.positionalArguments();
    if (options.inputs.isEmpty())
        throw UsageError(QStringLiteral("no pictures given"));
    options.output = parser.value(QStringLiteral("output"));
    if (options.output.isEmpty())
        throw UsageError(QStringLiteral("no output given (-o)"));
    options.recursive = parser.isSet(QStringLiteral("recursive"));
    options.jobs = parser.isSet(QStringLiteral("jobs"))
                       ? ParseJobs(parser.value(QStringLiteral("jobs")))
                       : skel::HardwareThreads();
    if (parser.isSet(QStringLiteral("threads")))
        options.picture.threads = ParseThreads(parser.value(QStringLiteral("threads")));
    if (parser.isSet(QStringLiteral("threshold")))
        ParseThreshold(parser.value(QStringLiteral("threshold")), options.picture.shapes);
    options.picture.shapes.invert = parser.isSet(QStringLiteral("invert"));
    if (parser.isSet(QStringLiteral("style")))
        options.picture.style = ParseStyle(parser.value(QStringLiteral("style")));
    options.picture.format = parser.value(QStringLiteral("format"));
    options.stats = parser.value(QStringLiteral("stats"));
    options.branches = parser.value(QStringLiteral("branches"));
    if (parser.isSet(QStringLiteral("stats")) && options.stats.isEmpty())
        throw UsageError(QStringLiteral("no file given for --stats"));
    if (parser.isSet(QStringLiteral("branches")) && options.branches.isEmpty())
        throw UsageError(QStringLiteral("no file given for --branches"));
    const QString standardStream = QStringLiteral("-");
    if (int(options.output == standardStream) + int(options.stats == standardStream) +
            int(options.branches == standardStream) >
        1)
        throw UsageError(
            QStringLiteral("only one of -o, --stats and --branches can be standard output ('-')"));
    options.lines = parser.value(QStringLiteral("lines"));
    if (parser.isSet(QStringLiteral("lines")))
        CheckLinesFileName(options.lines);
    options.picture.traceLines = !options.lines.isEmpty();
    if (parser.isSet(QStringLiteral("simplify"))) {
        if (!options.picture.traceLines)
            throw UsageError(QStringLiteral("--simplify simplifies the lines of --lines, "
                                            "which was not given"));
        options.picture.lineShape.simplify =
            ParseSimplify(parser.value(QStringLiteral("simplify")));
    }
    options.picture.lineShape.smooth = parser.isSet(QStringLiteral("smooth"));
    if (options.picture.lineShape.smooth && !options.picture.traceLines)
        throw UsageError(
            QStringLiteral("--smooth smooths the lines of --lines, which was not given"));
    options.picture.measure = !options.stats.isEmpty() || !options.branches.isEmpty();
    options.picture.listBranches = !options.branches.isEmpty();
    if (parser.isSet(QStringLiteral("max-pixels")))
        options.picture.limits.maxPixels =
            ParseLimit(parser.value(QStringLiteral("max-pixels")), QStringLiteral("pixel limit"),
                       std::numeric_limits<qint64>::max());
    if (parser.isSet(QStringLiteral("max-pages")))
        options.picture.limits.maxPages = static_cast<int>(
            ParseLimit(parser.value(QStringLiteral("max-pages")), QStringLiteral("page limit"),
                       std::numeric_limits<int>::max()));
    if (parser.isSet(QStringLiteral("max-memory")))
        options.picture.limits.maxMemoryMib =
            ParseLimit(parser.value(QStringLiteral("max-memory")), QStringLiteral("memory limit"),
                       std::numeric_limits<qint64>::max() >> 20);
    options.picture.limits.allowTruncated = parser.isSet(QStringLiteral("allow-truncated"));
    options.picture.keepPieces = parser.isSet(QStringLiteral("keep-pieces"));
    if (parser.isSet(QStringLiteral("prune")))
        options.picture.prune = ParsePrune(parser.value(QStringLiteral("prune")));
    options.picture.volume = parser.isSet(QStringLiteral("volume"));
    if (parser.isSet(QStringLiteral("spacing"))) {
        if (!options.picture.volume)
            throw UsageError(QStringLiteral("--spacing gives a volume's voxel size; it needs "
                                            "--volume"));
        options.picture.spacing = ParseSpacing(parser.value(QStringLiteral("spacing")));
    }
    if (options.picture.volume) {
        if (options.picture.format.isEmpty() &&
            !FormatForExtension(QFileInfo(options.output).suffix()))
            options.picture.format = QStringLiteral("tif");
        CheckVolumeOptions(options.picture, options.output);
    }
    ResultFormat(options.output, options.picture.format);
    return options;
}
