#pragma once

#include "OutputPlan.h"
#include "ProgressReport.h"

#include <QtGlobal>
#include <vector>

struct BatchResult {
    int succeeded = 0;
    int failed = 0;
    qint64 pixels = 0;
};

// Skeletonizes every job on up to `threads` threads. A failure is reported
// and the rest go on.
BatchResult RunBatch(const std::vector<Job>& jobs, int threads, ProgressReport& report);
