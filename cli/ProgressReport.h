#pragma once

#include "PageProgress.h"

#include <QString>
#include <chrono>
#include <cstdio>
#include <mutex>

// What the batch tells the user on `out`, the program's standard error:
// each failure and warning as it happens and, on a terminal, a progress line
// kept below them. Safe to call from any thread.
class ProgressReport {
public:
    // `terminalColumns` is 0 when `out` is no terminal: no progress line then.
    ProgressReport(std::FILE* out, int total, int terminalColumns)
        : out_(out), total_(total), columns_(terminalColumns) {}

    void Started(const QString& input);
    void Succeeded();
    void Failed(const QString& input, const QString& message);
    void Warned(const QString& input, const QString& message);
    // Where `input`, started at `started`, stands: shown once it has taken a second, a few
    // times a second and at the start and end of each phase. Costs nothing without a progress
    // line.
    void Working(const QString& input, std::chrono::steady_clock::time_point started,
                 const PageProgress& progress);
    // Takes the progress line away so that what follows starts on a clean line.
    void Finish();

private:
    void ClearLine();
    void ShowLine();

    std::mutex mutex_;
    std::FILE* const out_;
    const int total_;
    const int columns_;
    int done_ = 0;
    QString current_;
    // Where the current picture stands, once it has taken a while.
    QString detail_;
    PageProgress::Phase phase_ = PageProgress::Phase::Reading;
    std::chrono::steady_clock::time_point shown_;
};
