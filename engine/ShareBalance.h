#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

namespace skel {

// Where to cut a job into shares for threads that may run at different speeds. On shared or
// throttled hosts one core can run a third slower than another for seconds at a time, and equal
// shares then all wait for the slowest; so shares follow how fast each has recently gone. That
// assumes share k falls to the same thread from job to job, as it does between the calling
// thread, which takes the first share, and one helper; where several helpers race for the rest,
// their shares follow the work alone, which evens out over the jobs.
class ShareBalance {
public:
    explicit ShareBalance(std::size_t shares) : speeds_(shares, 1.0), sums_(shares + 1) { sum(); }

    // The part of the work before share k of the first m, from 0 for k = 0 to 1 for k = m.
    double before(std::size_t k, std::size_t m) const { return sums_[k] / sums_[m]; }

    // Learns from the seconds that each of the first m shares, cut by before(k, m), took.
    void learn(const double* seconds, std::size_t m) {
        if (std::any_of(seconds, seconds + m, [](double s) { return s <= 0; }))
            return;
        // Share k's part of the work is in proportion to speeds_[k].
        double rates = 0;
        for (std::size_t k = 0; k < m; ++k)
            rates += speeds_[k] / seconds[k];
        const double whole = sums_[m];
        for (std::size_t k = 0; k < m; ++k) {
            // One job held up by something else, a page fault or a preempted thread, moves a
            // share by a bounded step.
            const double measured = speeds_[k] / seconds[k] / rates * whole;
            const double target =
                std::clamp(measured, speeds_[k] / kMostStep, speeds_[k] * kMostStep);
            speeds_[k] += kGain * (target - speeds_[k]);
        }
        // A share too small to time well would stay small.
        const double fastest = *std::max_element(speeds_.begin(), speeds_.begin() + m);
        double total = 0;
        for (std::size_t k = 0; k < m; ++k) {
            speeds_[k] = std::max(speeds_[k], fastest / kMostSpread);
            total += speeds_[k];
        }
        // Only ratios count; kept near 1, speeds neither overflow however long one thread lags
        // nor stray from those of shares left out of these jobs.
        for (std::size_t k = 0; k < m; ++k)
            speeds_[k] *= static_cast<double>(m) / total;
        sum();
    }

private:
    // Jobs come thousands to a run, so following a quarter of the way adapts within a few jobs
    // while averaging out their jitter.
    static constexpr double kGain = 0.25;
    static constexpr double kMostStep = 2.0;
    static constexpr double kMostSpread = 8.0;

    void sum() {
        for (std::size_t k = 0; k < speeds_.size(); ++k)
            sums_[k + 1] = sums_[k] + speeds_[k];
    }

    std::vector<double> speeds_;
    // sums_[k] is the sum of the speeds before share k.
    std::vector<double> sums_;
};

} // namespace skel
