#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace skel {

// How many rows of each plane of a volume a sweep has finished, for sweeps of the next plane on
// other threads that must stay behind it. Publishing releases the rows' words; awaiting
// acquires them.
class PlaneProgress {
public:
    static constexpr std::uint32_t kAllRows = UINT32_MAX;

    explicit PlaneProgress(std::size_t planes) : planes_(planes) {}

    // Every plane back at its first row.
    void restart();

    // The rows of plane below `rows` are final. notify_all looks for sleepers only after the
    // store, and a release store may still sit in this core's store buffer then: a waiter that
    // just went to sleep on the old value would never wake.
    void publish(std::size_t plane, std::uint32_t rows) {
        planes_[plane].rows.store(rows, std::memory_order_seq_cst);
        planes_[plane].rows.notify_all();
    }

    // Returns, once they are, how many rows of plane are final: at least `rows`.
    std::uint32_t await(std::size_t plane, std::uint32_t rows) const;

private:
    // A cache line each, so that one thread's progress does not slow the reads of another's.
    struct alignas(64) Plane {
        std::atomic<std::uint32_t> rows{0};
    };

    std::vector<Plane> planes_;
};

} // namespace skel
