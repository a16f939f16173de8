#include "ProgressReport.h"

#include "graphics/FileIo.h"

#include <algorithm>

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
    std::fprintf(out_, "skeletonize: %s: %s\n", qUtf8Printable(PrintableFileName(input)),
                 qUtf8Printable(PrintableFileName(message)));
    ShowLine();
}

void ProgressReport::Warned(const QString& input, const QString& message) {
    const std::lock_guard lock(mutex_);
    ClearLine();
    std::fprintf(out_, "skeletonize: %s: warning: %s\n", qUtf8Printable(PrintableFileName(input)),
                 qUtf8Printable(PrintableFileName(message)));
    ShowLine();
}

void ProgressReport::Finish() {
    const std::lock_guard lock(mutex_);
    ClearLine();
}

void ProgressReport::ClearLine() {
    if (columns_ > 0)
        std::fputs("\r\033[K", out_);
}

// A line that wrapped could no longer be taken back, so a long name loses its
// beginning instead.
void ProgressReport::ShowLine() {
    if (columns_ <= 0)
        return;
    const QString counts = QStringLiteral("[%1/%2] ").arg(done_).arg(total_);
    const qsizetype room = columns_ - 1 - counts.size();
    QString name = PrintableFileName(current_);
    if (name.size() > room)
        name = QStringLiteral("...") + name.right(std::max<qsizetype>(room - 3, 0));
    std::fprintf(out_, "\r\033[K%s%s", qUtf8Printable(counts), qUtf8Printable(name));
    std::fflush(out_);
}
