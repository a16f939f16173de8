#include "ProgressReport.h"

void ProgressReport::Started(const QString& input) {
    const std::lock_guard lock(mutex_);
    current_ = input;
    ShowLine();
}

void ProgressReport::Succeeded() {
    const std::lock_guard lock(mutex_);
    ++done_;
    ShowLine();
}

void ProgressReport::Failed(const QString& input, const QString& message) {
    const std::lock_guard lock(mutex_);
    ++done_;
    ClearLine();
    std::fprintf(stderr, "skeletonize: %s: %s\n", qUtf8Printable(input), qUtf8Printable(message));
    ShowLine();
}

void ProgressReport::Finish() {
    const std::lock_guard lock(mutex_);
    ClearLine();
}

void ProgressReport::ClearLine() {
    if (onTerminal_)
        std::fputs("\r\033[K", stderr);
}

void ProgressReport::ShowLine() {
    if (!onTerminal_)
        return;
    std::fprintf(stderr, "\r\033[K[%d/%d] %s", done_, total_, qUtf8Printable(current_));
    std::fflush(stderr);
}
