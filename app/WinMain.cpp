#include "WinMain.h"

#include "Unit1.h"
#include "widgets/Application.h"

#include <QCoreApplication>

namespace {

// A picture the program is started with, as "Open with" does, is opened as if chosen in the
// open dialog, once the window is up, so that a failure shows the same box over it.
void OpenPictureGivenOnTheCommandLine() {
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() < 2 || arguments.at(1).isEmpty())
        return;
    Form1->OpenPictureDialog1->ChooseNext(arguments.at(1));
    QMetaObject::invokeMethod(
        Form1, [] { Application->Dispatch([] { Form1->OpenFileClick(Form1->OpenFile); }); },
        Qt::QueuedConnection);
}

} // namespace

int WinMain() {
    try {
        Application->Initialize();
        Application->CreateForm<TForm1>(Form1);
        OpenPictureGivenOnTheCommandLine();
        Application->Run();
    } catch (...) {
        Application->ShowException(CurrentException());
    }
    return 0;
}
