#include <QApplication>
#include <QCloseEvent>
#include <QGenericPlugin>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <cstdio>

namespace {

// Reports on standard output what the program shows after its start: each error box, which
// it then closes, and then the places of Image1 and Image2; saves what Image1 and Image2 show
// to the PNG files named by OPEN_PROBE_IMAGE1 and OPEN_PROBE_IMAGE2; and closes the main window.
//
// A picture given on the command line is opened by an event queued before the event loop
// starts; the report is queued once the main window is seen, so it comes after that open, or
// inside the error box's loop should the open have failed.
class OpenProbe : public QObject {
public:
    OpenProbe() {
        connect(&poll_, &QTimer::timeout, this, &OpenProbe::WaitForTheMainWindow);
        poll_.start(20);
    }

private:
    static QWidget* MainWindow() {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (widget->objectName() == QLatin1String("Form1") && widget->isVisible())
                return widget;
        return nullptr;
    }

    static void Print(const QString& line) {
        std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
        std::fflush(stdout);
    }

    void WaitForTheMainWindow() {
        if (!MainWindow())
            return;
        poll_.stop();
        QMetaObject::invokeMethod(this, &OpenProbe::Report, Qt::QueuedConnection);
    }

    void Report() {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            Print(QStringLiteral("box %1|%2|%3")
                      .arg(int(box->icon()))
                      .arg(box->windowTitle(), box->text()));
            box->done(QMessageBox::Ok);
            QMetaObject::invokeMethod(this, &OpenProbe::Report, Qt::QueuedConnection);
            return;
        }
        QWidget* form = MainWindow();
        for (const char* name : {"Image1", "Image2"}) {
            auto* image = form->findChild<QWidget*>(QLatin1String(name));
            const QRect place = image->geometry();
            Print(QStringLiteral("%1 %2,%3,%4,%5")
                      .arg(QLatin1String(name))
                      .arg(place.x())
                      .arg(place.y())
                      .arg(place.width())
                      .arg(place.height()));
            const QByteArray file = qgetenv(QByteArray("OPEN_PROBE_") + QByteArray(name).toUpper());
            if (!file.isEmpty())
                image->grab().save(QString::fromLocal8Bit(file), "PNG");
        }
        QCloseEvent close;
        QCoreApplication::sendEvent(form->windowHandle(), &close);
    }

    QTimer poll_;
};

} // namespace

// Loaded into the program under test by Qt's generic plugin mechanism
// (QT_QPA_GENERIC_PLUGINS), so the executable runs unchanged.
class OpenProbePlugin : public QGenericPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "OpenProbePlugin.json")

public:
    QObject* create(const QString& key, const QString&) override {
        return key.compare(QLatin1String("openprobe"), Qt::CaseInsensitive) == 0 ? new OpenProbe
                                                                                 : nullptr;
    }
};

#include "OpenProbePlugin.moc"
