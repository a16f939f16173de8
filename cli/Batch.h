#pragma once

#include "OutputPlan.h"
#include "ProgressReport.h"
#include "SkeletonizeFile.h"

#include <QtGlobal>
#include <vector>

struct BatchResult {
    int succeeded = 0;
    int failed = 0;
    qint64 pixels = 0;
    // Of every page measured, in the order of the jobs.
    std::vector<PictureAnalysis> analyses;
    // Of every page traced, likewise.
    std::vector<PictureLines> lines;
};

// Skeletonizes every job with `options`, up to `threads` pictures at once. Unless options set
// the threads for each picture, the cores are shared among the pictures running at once. A
// failure is reported and the rest go on.
BatchResult RunBatch(const std::vector<Job>& jobs, const SkeletonizeOptions& options, int threads,
                     ProgressReport& report);
