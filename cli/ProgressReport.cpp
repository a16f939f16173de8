#include "ProgressReport.h"

#include "graphics/FileIo.h"

#include <algorithm>

namespace {

QString Detail(const PageProgress& progress) {
    const QString page =
        progress.page > 1 ? QStringLiteral("page %1, ").arg(progress.page) : QString();
    if (progress.phase == PageProgress::Phase::Thinning)
        return page + QStringLiteral("thinning, pass %1").arg(progress.done);
    if (progress.phase == PageProgress::Phase::Analysing)
        return page + QStringLiteral("analysing");
    return page + QStringLiteral("%1 rows %2/%3")
                      .arg(QLatin1String(PhaseName(progress.phase)))
                      .arg(progress.done)
                      .arg(progress.total);
}

} // namespace

void ProgressReport::Started(const QString& input) {
    const std::lock_guard lock(mutex_);
    current_ = input;
    detail_.clear();
    ShowLine();
}

void ProgressReport::Succeeded() {
    const std::lock_guard lock(mutex_);
    ++done_;
    detail_.clear();
    ShowLine();
}

void ProgressReport::Working(const QString& input, std::chrono::steady_clock::time_point started,
                             const PageProgress& progress) {
    using namespace std::chrono_literals;
    if (columns_ <= 0)
        return;
    const auto now = std::chrono::steady_clock::now();
    if (now - started < 1s)
        return;
    const std::lock_guard lock(mutex_);
    // A phase's first step is shown at once, and its last stays while the next one starts.
    const bool turn =
        progress.phase != phase_ || (progress.total > 0 && progress.done == progress.total);
    phase_ = progress.phase;
    if (!turn && now - shown_ < 200ms)
        return;
    shown_ = now;
    current_ = input;
    detail_ = Detail(progress);
    ShowLine();
}

void ProgressReport::Failed(const QString& input, const QString& message) {
    const std::lock_guard lock(mutex_);
    ++done_;
    detail_.clear();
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
    const QString detail = detail_.isEmpty() ? QString() : QStringLiteral(": ") + detail_;
    const qsizetype room = columns_ - 1 - counts.size() - detail.size();
    QString name = PrintableFileName(current_);
    if (name.size() > room)
        name = QStringLiteral("...") + name.right(std::max<qsizetype>(room - 3, 0));
    std::fprintf(out_, "\r\033[K%s%s%s", qUtf8Printable(counts), qUtf8Printable(name),
                 qUtf8Printable(detail));
    std::fflush(out_);
}
