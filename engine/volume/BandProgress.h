#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace skel {

// How far the sweep of each band of a volume's rows has come through the planes, counted in
// steps, for the sweeps of the bands on either side on other threads. Publishing releases the
// words swept; awaiting acquires them.
class BandProgress {
public:
    // Past every step: a sweep that failed publishes it, so that none waits for it forever.
    static constexpr std::uint32_t kDone = UINT32_MAX;

    explicit BandProgress(std::size_t bands) : bands_(bands) {}

    // Every band back at its first step.
    void restart();

    // The band's steps below `steps` are done. notify_all looks for sleepers only after the
    // store, and a release store may still sit in this core's store buffer then: a waiter that
    // just went to sleep on the old value would never wake.
    void publish(std::size_t band, std::uint32_t steps) {
        bands_[band].steps.store(steps, std::memory_order_seq_cst);
        bands_[band].steps.notify_all();
    }

    // Whether the band's steps below `steps` are done; if so, their words are acquired.
    bool reached(std::size_t band, std::uint32_t steps) const {
        return bands_[band].steps.load(std::memory_order_acquire) >= steps;
    }

    // Returns, once they are, how many of the band's steps are done: at least `steps`.
    std::uint32_t await(std::size_t band, std::uint32_t steps) const;

private:
    // A cache line each, so that one sweep's progress does not slow the reads of another's.
    struct alignas(64) Band {
        std::atomic<std::uint32_t> steps{0};
    };

    std::vector<Band> bands_;
};

} // namespace skel
