#include "Batch.h"

#include "SkeletonizeFile.h"
#include "core/Exception.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>
#include <iterator>
#include <thread>

namespace {

class JobQueue {
public:
    JobQueue(const std::vector<Job>& jobs, const SkeletonizeOptions& options,
             ProgressReport& report)
        : jobs_(jobs), options_(options), report_(report), claims_(jobs), pages_(jobs.size()) {
        for (const Job& job : jobs)
            if (job.error.isEmpty())
                claims_.Claim(job.output, job.input);
    }

    // Takes jobs until none are left.
    void Run() {
        for (std::size_t i = next_++; i < jobs_.size(); i = next_++)
            Process(jobs_[i], pages_[i]);
    }

    BatchResult Result() {
        BatchResult result{succeeded_.load(), failed_.load(), pixels_.load(), {}, {}};
        for (SkeletonizeResult& pages : pages_) {
            std::move(pages.analyses.begin(), pages.analyses.end(),
                      std::back_inserter(result.analyses));
            std::move(pages.lines.begin(), pages.lines.end(), std::back_inserter(result.lines));
        }
        return result;
    }

private:
    void Process(const Job& job, SkeletonizeResult& pages) {
        if (!job.error.isEmpty())
            return Fail(job, job.error);
        report_.Started(job.input);
        const auto started = std::chrono::steady_clock::now();
        const ProgressSink progress = [&](const PageProgress& where) {
            report_.Working(job.input, started, where);
        };
        try {
            SkeletonizeResult result =
                SkeletonizeFile(job.input, job.output, options_, &claims_, progress);
            for (const QString& warning : result.warnings)
                report_.Warned(job.input, warning);
            pixels_ += result.pixels;
            pages.analyses = std::move(result.analyses);
            pages.lines = std::move(result.lines);
            ++succeeded_;
            report_.Succeeded();
        } catch (const Exception& e) {
            Fail(job, e.Message());
        } catch (const std::exception& e) {
            Fail(job, QString::fromLocal8Bit(e.what()));
        }
    }

    void Fail(const Job& job, const QString& message) {
        ++failed_;
        report_.Failed(job.input, message);
    }

    const std::vector<Job>& jobs_;
    const SkeletonizeOptions& options_;
    ProgressReport& report_;
    // Results of pages after the first are claimed as they come, against
    // the inputs and every planned result.
    ResultClaims claims_;
    std::atomic<std::size_t> next_ = 0;
    std::atomic<int> succeeded_ = 0;
    std::atomic<int> failed_ = 0;
    std::atomic<qint64> pixels_ = 0;
    // Each job's tables and lines, its own, so that threads never share one.
    std::vector<SkeletonizeResult> pages_;
};

} // namespace

BatchResult RunBatch(const std::vector<Job>& jobs, const SkeletonizeOptions& options, int threads,
                     ProgressReport& report) {
    const int atOnce = static_cast<int>(std::clamp<std::size_t>(jobs.size(), 1, threads));
    SkeletonizeOptions shared = options;
    shared.threads = PictureThreads(options, atOnce);
    JobQueue queue(jobs, shared, report);
    const std::size_t helpers = atOnce - 1;
    {
        std::vector<std::jthread> pool;
        for (std::size_t i = 0; i < helpers; ++i)
            pool.emplace_back([&queue] { queue.Run(); });
        queue.Run();
    }
    report.Finish();
    return queue.Result();
}
