#include "BandProgress.h"

#include <thread>

namespace skel {
namespace {

// A band's sweep mostly waits for a few microseconds, as its neighbour finishes a plane, so
// the wait spins first; yielding next lets a neighbour that shares our core go on; sleeping last
// keeps a long wait off the cores.
constexpr int kSpins = 256;
constexpr int kYields = 16;

void Pause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

} // namespace

void BandProgress::restart() {
    for (Band& band : bands_)
        band.steps.store(0, std::memory_order_relaxed);
}

std::uint32_t BandProgress::await(std::size_t band, std::uint32_t steps) const {
    const std::atomic<std::uint32_t>& done = bands_[band].steps;
    std::uint32_t now = done.load(std::memory_order_acquire);
    for (int look = 0; now < steps; ++look, now = done.load(std::memory_order_acquire)) {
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
