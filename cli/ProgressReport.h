#pragma once

#include <QString>
#include <cstdio>
#include <mutex>

// What the batch tells the user on stderr: each failure as it happens and,
// on a terminal, a progress line kept below them. Safe to call from any
// thread.
class ProgressReport {
public:
    // `terminalColumns` is 0 when stderr is no terminal: no progress line then.
    ProgressReport(int total, int terminalColumns) : total_(total), columns_(terminalColumns) {}

    void Started(const QString& input);
    void Succeeded();
    void Failed(const QString& input, const QString& message);
    // Takes the progress line away so that what follows starts on a clean line.
    void Finish();

private:
    void ClearLine();
    void ShowLine();

    std::mutex mutex_;
    const int total_;
    const int columns_;
    int done_ = 0;
    QString current_;
};
