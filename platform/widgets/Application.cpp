#include "widgets/Application.h"

#include "widgets/MessageBoxHook.h"
#include "widgets/MessageTexts.h"

#include <QApplication>
#include <QMessageBox>
#include <filesystem>
#include <string>

namespace {
TApplication instance;

// QApplication keeps references to argc and argv for its whole life. The
// program takes no arguments, so only the executable's path is passed.
struct StartArguments {
    std::string executable = std::filesystem::read_symlink("/proc/self/exe").string();
    char* argv[2] = {executable.data(), nullptr};
    int argc = 1;
};
} // namespace

TApplication* Application = &instance;

TApplication::TApplication() = default;

TApplication::~TApplication() {
    forms_.clear();
    qtApplication_.reset();
}

void TApplication::Initialize() {
    if (QCoreApplication::instance())
        return;
    static StartArguments arguments;
    qtApplication_ = std::make_unique<QApplication>(arguments.argc, arguments.argv);
}

void TApplication::Adopt(std::unique_ptr<TForm> form) {
    if (!mainForm_)
        mainForm_ = form.get();
    forms_.push_back(std::move(form));
}

void TApplication::Run() {
    if (!mainForm_)
        return;
    mainForm_->show();
    QApplication::exec();
}

void TApplication::ShowException(const Exception& exception) const {
    QMessageBox box(QMessageBox::Critical, Title(), ErrorBoxText(exception.Message()),
                    QMessageBox::Ok);
    ExecMessageBox(box);
}

void TApplication::Dispatch(const std::function<void()>& handler) const noexcept {
    try {
        handler();
    } catch (...) {
        ShowException(CurrentException());
    }
}

QString TApplication::Title() const {
    return TitleFromExecutable(QCoreApplication::applicationFilePath());
}

Exception CurrentException() {
    try {
        throw;
    } catch (const Exception& exception) {
        return exception;
    } catch (...) {
        return Exception(QString());
    }
}
