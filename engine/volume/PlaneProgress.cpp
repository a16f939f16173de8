#include "PlaneProgress.h"

#include <thread>

namespace skel {
namespace {

// A plane's sweep waits for the rows its neighbour finishes a few microseconds apart, so the
// wait spins first; yielding next lets a neighbour that shares our core go on; sleeping last
// keeps a long wait off the cores.
constexpr int kSpins = 256;
constexpr int kYields = 16;

void Pause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

} // namespace

void PlaneProgress::restart() {
    for (Plane& plane : planes_)
        plane.rows.store(0, std::memory_order_relaxed);
}

std::uint32_t PlaneProgress::await(std::size_t plane, std::uint32_t rows) const {
    const std::atomic<std::uint32_t>& done = planes_[plane].rows;
    std::uint32_t now = done.load(std::memory_order_acquire);
    for (int look = 0; now < rows; ++look, now = done.load(std::memory_order_acquire)) {
        if (look < kSpins)
            Pause();
        else if (look < kSpins + kYields)
            std::this_thread::yield();
        else
            done.wait(now, std::memory_order_acquire);
    }
    return now;
}

} // namespace skel
