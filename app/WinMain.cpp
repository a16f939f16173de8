#include "WinMain.h"

#include "Unit1.h"
#include "widgets/Application.h"

int WinMain() {
    try {
        Application->Initialize();
        Application->CreateForm<TForm1>(Form1);
        Application->Run();
    } catch (...) {
        Application->ShowException(CurrentException());
    }
    return 0;
}
