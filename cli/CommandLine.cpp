#include "CommandLine.h"

#include "ResultFile.h"
#include "core/Exception.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <algorithm>
#include <limits>
#include <thread>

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

// More than any machine has; a mistyped count should not start thousands of threads.
constexpr int kMostThreads = 1024;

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
    if (!ok || shapes.threshold < 0 || shapes.threshold > 255)
        throw UsageError(
            QStringLiteral("invalid threshold '%1': give 0 to 255 or 'otsu'").arg(text));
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
    if (!ok || !(length > 0) || length > 1e9)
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
    const QCommandLineOption outputOption(
        {QStringLiteral("o"), QStringLiteral("output")},
        QStringLiteral("Folder for the results, each named after its picture. For one picture, "
                       "the result's file name instead, unless it names a folder or ends with "
                       "'/'; '-' writes it to standard output."),
        QStringLiteral("path"));
    const QCommandLineOption recursiveOption(
        {QStringLiteral("r"), QStringLiteral("recursive")},
        QStringLiteral("Skeletonize the pictures in folders given as input and in their "
                       "subfolders, keeping their layout under the output folder."));
    const QCommandLineOption thresholdOption(
        {QStringLiteral("t"), QStringLiteral("threshold")},
        QStringLiteral("Grey value from which a pixel is a shape, 0 to 255, or 'otsu' "
                       "(default: 255, exactly white)."),
        QStringLiteral("T"));
    const QCommandLineOption invertOption(
        QStringLiteral("invert"), QStringLiteral("Shapes are the pixels below the threshold."));
    const QCommandLineOption styleOption(
        QStringLiteral("style"),
        QStringLiteral("red: red on black (default); mask: white on black, 1 bit per pixel; "
                       "overlay: red over the picture."),
        QStringLiteral("style"));
    const QCommandLineOption formatOption(
        QStringLiteral("format"),
        QStringLiteral("Result format: bmp, png or tiff (default: from -o's extension, else "
                       "bmp)."),
        QStringLiteral("format"));
    const QCommandLineOption jobsOption(
        {QStringLiteral("j"), QStringLiteral("jobs")},
        QStringLiteral("Pictures processed at once (default: %1, the number of cores).")
            .arg(DefaultJobs()),
        QStringLiteral("n"));
    const QCommandLineOption threadsOption(
        QStringLiteral("threads"),
        QStringLiteral("Threads for each picture (default: the cores shared among the pictures "
                       "processed at once)."),
        QStringLiteral("n"));
    const QCommandLineOption statsOption(
        QStringLiteral("stats"),
        QStringLiteral("Write a CSV table with a row of figures per picture: components, end "
                       "points, junctions, branches, loops, isolated loops, total length and "
                       "pieces the thinning erased; '-' for standard output."),
        QStringLiteral("file.csv"));
    const QCommandLineOption branchesOption(
        QStringLiteral("branches"),
        QStringLiteral("Write a CSV table with a row per branch and isolated loop: its picture, "
                       "piece, the kinds and places of its two ends, and its length; '-' for "
                       "standard output."),
        QStringLiteral("file.csv"));
    const QCommandLineOption pruneOption(
        QStringLiteral("prune"),
        QStringLiteral("Remove spurs shorter than L pixels before drawing and measuring."),
        QStringLiteral("L"));
    const PictureLimits defaults;
    const QCommandLineOption maxPixelsOption(
        QStringLiteral("max-pixels"),
        QStringLiteral("Refuse a picture of more pixels than this before reading it (default: "
                       "%1).")
            .arg(defaults.maxPixels),
        QStringLiteral("n"));
    const QCommandLineOption maxPagesOption(
        QStringLiteral("max-pages"),
        QStringLiteral("Refuse a picture of more pages than this (default: %1).")
            .arg(defaults.maxPages),
        QStringLiteral("n"));
    const QCommandLineOption keepPiecesOption(
        QStringLiteral("keep-pieces"),
        QStringLiteral("Keep one cell of each piece that the thinning erases entirely (a "
                       "2 x 2 block, a full stop): the cell nearest the piece's centre, ties to "
                       "the upper row, then the left column."));
    const QCommandLineOption allowTruncatedOption(
        QStringLiteral("allow-truncated"),
        QStringLiteral("Skeletonize what can be read of a picture whose file ends before its "
                       "data does, with a warning, instead of failing it."));
    parser.addOptions({outputOption, recursiveOption, thresholdOption, invertOption, styleOption,
                       formatOption, jobsOption, threadsOption, statsOption, branchesOption,
                       pruneOption, keepPiecesOption, maxPixelsOption, maxPagesOption,
                       allowTruncatedOption});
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
    options.output = parser.value(outputOption);
    if (options.output.isEmpty())
        throw UsageError(QStringLiteral("no output given (-o)"));
    options.recursive = parser.isSet(recursiveOption);
    options.jobs = parser.isSet(jobsOption) ? ParseJobs(parser.value(jobsOption)) : DefaultJobs();
    if (parser.isSet(threadsOption))
        options.picture.threads = ParseThreads(parser.value(threadsOption));
    if (parser.isSet(thresholdOption))
        ParseThreshold(parser.value(thresholdOption), options.picture.shapes);
    options.picture.shapes.invert = parser.isSet(invertOption);
    if (parser.isSet(styleOption))
        options.picture.style = ParseStyle(parser.value(styleOption));
    options.picture.format = parser.value(formatOption);
    options.stats = parser.value(statsOption);
    options.branches = parser.value(branchesOption);
    if (parser.isSet(statsOption) && options.stats.isEmpty())
        throw UsageError(QStringLiteral("no file given for --stats"));
    if (parser.isSet(branchesOption) && options.branches.isEmpty())
        throw UsageError(QStringLiteral("no file given for --branches"));
    const QString standardStream = QStringLiteral("-");
    if (int(options.output == standardStream) + int(options.stats == standardStream) +
            int(options.branches == standardStream) >
        1)
        throw UsageError(
            QStringLiteral("only one of -o, --stats and --branches can be standard output ('-')"));
    options.picture.measure = !options.stats.isEmpty() || !options.branches.isEmpty();
    options.picture.listBranches = !options.branches.isEmpty();
    if (parser.isSet(maxPixelsOption))
        options.picture.limits.maxPixels =
            ParseLimit(parser.value(maxPixelsOption), QStringLiteral("pixel limit"),
                       std::numeric_limits<qint64>::max());
    if (parser.isSet(maxPagesOption))
        options.picture.limits.maxPages =
            static_cast<int>(ParseLimit(parser.value(maxPagesOption), QStringLiteral("page limit"),
                                        std::numeric_limits<int>::max()));
    options.picture.limits.allowTruncated = parser.isSet(allowTruncatedOption);
    options.picture.keepPieces = parser.isSet(keepPiecesOption);
    if (parser.isSet(pruneOption))
        options.picture.prune = ParsePrune(parser.value(pruneOption));
    ResultFormat(options.output, options.picture.format);
    return options;
}
