#include <QGuiApplication>
#include <cstdlib>

// Image plugins and the SVG renderer want an application object; fuzzing
// never needs a screen. Qt's warnings about broken files would drown the
// fuzzer's own output, so they are dropped.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    static QGuiApplication app(*argc, *argv);
    return 0;
}
