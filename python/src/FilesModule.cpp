#include "FiguresDict.h"
#include "OptionTable.h"
#include "OutputPlan.h"
#include "SkeletonizeFile.h"
#include "core/Exception.h"
#include "graphics/FileIo.h"
#include "graphics/PictureFormat.h"

#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <chrono>
#include <cstdio>
#include <limits>
#include <map>
#include <memory>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace py = pybind11;

namespace {

bool Flag(const char* name, py::handle value) {
    if (!py::isinstance<py::bool_>(value))
        throw py::type_error(std::string(name) + " must be True or False");
    return value.cast<bool>();
}

QString Text(const char* name, py::handle value) {
    if (!py::isinstance<py::str>(value))
        throw py::type_error(std::string(name) + " must be a str");
    return QString::fromStdString(value.cast<std::string>());
}

void SetThreshold(SkeletonizeOptions& options, py::handle value) {
    if (py::isinstance<py::str>(value) && value.cast<std::string>() == "otsu") {
        options.shapes.otsu = true;
        return;
    }
    // Any integer, numpy's included, but not True, which Python counts as one.
    if (!py::isinstance<py::bool_>(value)) {
        if (PyObject* index = PyNumber_Index(value.ptr())) {
            const long number = PyLong_AsLong(index);
            Py_DECREF(index);
            if (number >= 0 && number <= kMostThreshold) {
                options.shapes.threshold = static_cast<int>(number);
                return;
            }
        }
        PyErr_Clear();
    }
    throw py::value_error("threshold must be 0 to " + std::to_string(kMostThreshold) +
                          " or 'otsu', not " + py::repr(value).cast<std::string>());
}

void SetThreads(SkeletonizeOptions& options, py::handle value) {
    if (!py::isinstance<py::bool_>(value)) {
        if (PyObject* index = PyNumber_Index(value.ptr())) {
            const long number = PyLong_AsLong(index);
            Py_DECREF(index);
            if (number >= 1 && number <= kMostThreads) {
                options.threads = static_cast<int>(number);
                return;
            }
        }
        PyErr_Clear();
    }
    throw py::value_error("threads must be 1 to " + std::to_string(kMostThreads) + ", not " +
                          py::repr(value).cast<std::string>());
}

// A positive integer up to `most`, numpy's included, but not a bool.
long long Positive(const char* name, py::handle value, long long most) {
    if (!py::isinstance<py::bool_>(value)) {
        if (PyObject* index = PyNumber_Index(value.ptr())) {
            const long long number = PyLong_AsLongLong(index);
            Py_DECREF(index);
            if (number >= 1 && number <= most)
                return number;
        }
        PyErr_Clear();
    }
    throw py::value_error(std::string(name) + " must be 1 to " + std::to_string(most) + ", not " +
                          py::repr(value).cast<std::string>());
}

ResultStyle Style(py::handle value) {
    const QString name = Text("style", value);
    for (const auto& [text, style] :
         {std::pair{"red", ResultStyle::Red}, std::pair{"mask", ResultStyle::Mask},
          std::pair{"overlay", ResultStyle::Overlay}})
        if (name == QLatin1String(text))
            return style;
    throw py::value_error("style must be 'red', 'mask' or 'overlay', not '" + name.toStdString() +
                          "'");
}

// The keywords of skeletonize_file, one line each.
using OptionSetter = void (*)(SkeletonizeOptions&, py::handle);
const std::map<std::string, OptionSetter> kOptions = {
    {"threshold", SetThreshold},
    {"invert", [](SkeletonizeOptions& o, py::handle v) { o.shapes.invert = Flag("invert", v); }},
    {"style", [](SkeletonizeOptions& o, py::handle v) { o.style = Style(v); }},
    {"format", [](SkeletonizeOptions& o, py::handle v) { o.format = Text("format", v); }},
    {"threads", SetThreads},
    {"max_pixels",
     [](SkeletonizeOptions& o, py::handle v) {
         o.limits.maxPixels = Positive("max_pixels", v, std::numeric_limits<qint64>::max());
     }},
    {"prune",
     [](SkeletonizeOptions& o, py::handle v) {
         const bool number = !py::isinstance<py::bool_>(v) &&
                             (py::isinstance<py::float_>(v) || py::isinstance<py::int_>(v));
         const double length = number ? v.cast<double>() : -1;
         if (!(length >= 0) || length > kLongestPrune)
             throw py::value_error("prune must be a length of 0 or more pixels, not " +
                                   py::repr(v).cast<std::string>());
         o.prune = length;
     }},
    {"stats", [](SkeletonizeOptions& o, py::handle v) { o.measure |= Flag("stats", v); }},
    {"branches",
     [](SkeletonizeOptions& o, py::handle v) {
         o.listBranches = Flag("branches", v);
         o.measure |= o.listBranches;
     }},
    {"keep_pieces",
     [](SkeletonizeOptions& o, py::handle v) { o.keepPieces = Flag("keep_pieces", v); }},
    {"allow_truncated", [](SkeletonizeOptions& o,
                           py::handle v) { o.limits.allowTruncated = Flag("allow_truncated", v); }},
    {"max_memory",
     [](SkeletonizeOptions& o, py::handle v) {
         o.limits.maxMemoryMib =
             Positive("max_memory", v, std::numeric_limits<qint64>::max() >> 20);
     }},
    {"max_pages",
     [](SkeletonizeOptions& o, py::handle v) {
         o.limits.maxPages =
             static_cast<int>(Positive("max_pages", v, std::numeric_limits<int>::max()));
     }},
};

SkeletonizeOptions ToOptions(const py::dict& keywords) {
    SkeletonizeOptions options;
    options.limits.pixelsSetting = QStringLiteral("max_pixels=");
    options.limits.pagesSetting = QStringLiteral("max_pages=");
    options.limits.memorySetting = QStringLiteral("max_memory=");
    options.limits.truncatedSetting = QStringLiteral("allow_truncated=True");
    for (const auto& [key, value] : keywords) {
        const auto name = key.cast<std::string>();
        const auto option = kOptions.find(name);
        if (option == kOptions.end())
            throw py::type_error("skeletonize_file() got an unexpected keyword argument '" + name +
                                 "'");
        option->second(options, value);
    }
    return options;
}

// Qt's warnings (a missing runtime folder, a codec's complaint) mean nothing to a Python caller,
// who gets each failure as an exception.
void DropQtWarnings(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtCriticalMsg || type == QtFatalMsg)
        std::fprintf(stderr, "skeletonizer: %s\n", qUtf8Printable(message));
}

// Text in metafiles needs the font database, which only a GUI application object provides; the
// offscreen platform gives one without a display. As the command line does, make one only for a
// metafile: an application object changes the resolution Qt writes into masks, PNG and TIFF.
void EnsureFontsFor(const QString& input) {
    if (QCoreApplication::instance() != nullptr)
        return;
    if (input != QLatin1String("-")) {
        QFile file(input);
        if (!file.open(QIODevice::ReadOnly))
            return; // the reader says why
        const PictureFormat* format = RecogniseFormat(file.peek(RecognitionBytes));
        if (format == nullptr || format->reader != PictureFormat::Reader::Metafile)
            return;
    }
    static int argc = 3;
    static char name[] = "skeletonizer", option[] = "-platform", platform[] = "offscreen";
    static char* argv[] = {name, option, platform, nullptr};
    new QGuiApplication(argc, argv); // lives as long as the process, like the module
}

py::list ToList(const QStringList& texts) {
    py::list list;
    for (const QString& text : texts)
        list.append(text.toStdString());
    return list;
}

// Each page's figures and branch rows, as analyze() names them.
py::list Pages(const std::vector<PictureAnalysis>& analyses) {
    py::list pages;
    for (const PictureAnalysis& analysis : analyses) {
        py::dict figures = skel::python::FiguresDict(analysis.figures);
        figures["erased_pieces"] = analysis.erasedPieces;
        py::list rows;
        for (std::size_t i = 0, count = BranchRowCount(analysis); i < count; ++i) {
            const BranchRow row = BranchRowAt(analysis, i);
            rows.append(py::make_tuple(
                row.component, std::string(BranchEndName(row.fromKind)), row.from.x, row.from.y,
                std::string(BranchEndName(row.toKind)), row.to.x, row.to.y, row.length));
        }
        pages.append(py::make_tuple(figures, rows));
    }
    return pages;
}

// Hands progress to a Python callable as (phase, done, total): each phase's first and last
// step, and between them a few a second, as every row would cost more in taking the GIL than in
// reading the row. Called without the GIL; an exception the callable raises ends the picture.
ProgressSink PythonProgress(const py::object& callback) {
    if (callback.is_none())
        return {};
    struct Throttle {
        PageProgress last{0, PageProgress::Phase::Reading, 0, 0};
        std::chrono::steady_clock::time_point told;
    };
    return [callback, throttle = std::make_shared<Throttle>()](const PageProgress& progress) {
        using namespace std::chrono_literals;
        const auto now = std::chrono::steady_clock::now();
        const bool turn = progress.page != throttle->last.page ||
                          progress.phase != throttle->last.phase ||
                          (progress.total > 0 && progress.done == progress.total);
        if (!turn && now - throttle->told < 100ms)
            return;
        throttle->last = progress;
        throttle->told = now;
        const py::gil_scoped_acquire gil;
        callback(PhaseName(progress.phase), progress.done, progress.total);
    };
}

// (pixels, files written as bytes, warnings, pages measured). Paths come and go as the
// system's bytes, so that a name that is not UTF-8 survives, as os.fsencode gives it.
py::tuple SkeletonizeOne(const py::bytes& input, const py::bytes& output, const py::dict& keywords,
                         const py::object& progress) {
    const SkeletonizeOptions options = ToOptions(keywords);
    const QString source = DecodeFileName(QByteArray::fromStdString(input));
    const QString destination = DecodeFileName(QByteArray::fromStdString(output));
    EnsureFontsFor(source);
    SkeletonizeResult result;
    const ProgressSink sink = PythonProgress(progress);
    {
        py::gil_scoped_release release;
        result = SkeletonizeFile(source, destination, options, nullptr, sink);
    }
    py::list outputs;
    for (const QString& written : result.outputs)
        outputs.append(py::bytes(EncodeFileName(written).toStdString()));
    return py::make_tuple(result.pixels, outputs, ToList(result.warnings), Pages(result.analyses));
}

// Each input with its result's name, and why it has none when the third element is set. Names
// travel as the system's bytes, as in SkeletonizeOne.
py::list PlanResults(const std::vector<std::string>& inputs, const std::string& folder,
                     const std::string& extension) {
    OutputRequest request;
    for (const std::string& input : inputs)
        request.inputs.append(DecodeFileName(QByteArray::fromStdString(input)));
    request.output = DecodeFileName(QByteArray::fromStdString(folder));
    request.extension = QString::fromStdString(extension);
    py::list plan;
    for (const Job& job : PlanOutputs(request))
        plan.append(py::make_tuple(py::bytes(EncodeFileName(job.input).toStdString()),
                                   py::bytes(EncodeFileName(job.output).toStdString()),
                                   PrintableFileName(job.error).toStdString()));
    return plan;
}

// A bad picture and a bad option value are ValueErrors, as Python's own functions raise them.
PyObject* PythonError(Exception::Kind kind) {
    switch (kind) {
    case Exception::Kind::File:
        return PyExc_OSError;
    case Exception::Kind::Memory:
        return PyExc_MemoryError;
    case Exception::Kind::Installation:
        return PyExc_RuntimeError;
    case Exception::Kind::Picture:
    case Exception::Kind::Usage:
        break;
    }
    return PyExc_ValueError;
}

void TranslateErrors(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const Exception& e) {
        PyObject* type = PythonError(e.GetKind());
        py::object raised = py::reinterpret_steal<py::object>(
            PyObject_CallFunction(type, "s", PrintableFileName(e.Message()).toUtf8().constData()));
        if (!raised)
            return; // the error of making it is set instead
        // The system's reason as OSError.errno; the message already says it in words.
        if (e.SystemError() != 0)
            raised.attr("errno") = e.SystemError();
        PyErr_SetObject(type, raised.ptr());
    }
}

} // namespace

// The keywords skeletonize_file takes, from the table of options, and the defaults its signature
// repeats, for the tests that hold the Python side to them.
py::tuple Keywords() {
    py::list keywords;
    for (const OptionRow& row : OptionRows())
        if (row.keyword)
            keywords.append(row.keyword);
    return py::tuple(keywords);
}

py::dict Defaults() {
    const SkeletonizeOptions options;
    py::dict defaults;
    defaults["threshold"] = options.shapes.threshold;
    defaults["prune"] = options.prune;
    defaults["max_pixels"] = options.limits.maxPixels;
    defaults["max_pages"] = options.limits.maxPages;
    defaults["max_memory"] = options.limits.maxMemoryMib;
    return defaults;
}

PYBIND11_MODULE(_files, module) {
    module.doc() = "The command line's picture files behind skeletonizer.skeletonize_file.";
    if (QCoreApplication::instance() == nullptr) // a Qt host keeps its own message handler
        qInstallMessageHandler(DropQtWarnings);
    py::register_local_exception_translator(&TranslateErrors);
    module.def("skeletonize_file", &SkeletonizeOne, py::arg("src"), py::arg("dst"),
               py::arg("options"), py::arg("progress") = py::none());
    module.attr("KEYWORDS") = Keywords();
    module.attr("DEFAULTS") = Defaults();
    module.def("plan_outputs", &PlanResults, py::arg("inputs"), py::arg("folder"),
               py::arg("extension"));
}
