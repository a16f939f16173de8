#include "Skeletonize.h"

#include <benchmark/benchmark.h>
#include <cstdint>
#include <sys/resource.h>

namespace skel::bench {
namespace {

// 32768 x 32768 white blobs computed on the fly, so the picture itself takes no memory and the
// process's peak is the engine's own. One blob per 256-pixel cell, its radius and centre taken
// from a hash of the cell.
class BlobField final : public PixelSource {
public:
    static constexpr int kSize = 32768;
    static constexpr int kCell = 256;

    int width() const override { return kSize; }
    int height() const override { return kSize; }
    void readRow(int y, Rgb* out) const override {
        for (int cellX = 0; cellX < kSize / kCell; ++cellX) {
            const std::uint32_t h = Hash(cellX, y / kCell);
            const int radius = 20 + static_cast<int>(h % 90);
            const int centreX = cellX * kCell + kCell / 2 + static_cast<int>((h >> 8) % 21) - 10;
            const int centreY =
                y / kCell * kCell + kCell / 2 + static_cast<int>((h >> 16) % 21) - 10;
            const int dy = y - centreY;
            for (int x = cellX * kCell; x < (cellX + 1) * kCell; ++x) {
                const int dx = x - centreX;
                out[x] = dx * dx + dy * dy <= radius * radius ? kWhite : kBlack;
            }
        }
    }

private:
    static std::uint32_t Hash(int x, int y) {
        std::uint32_t h = static_cast<std::uint32_t>(x) * 0x9E3779B1u ^
                          static_cast<std::uint32_t>(y) * 0x85EBCA77u;
        h ^= h >> 15;
        h *= 0x2C1B3C6Du;
        return h ^ (h >> 12);
    }
};

// Keeps nothing but how many skeleton pixels were drawn.
class CountingTarget final : public PixelTarget {
public:
    void resize(int width, int) override { width_ = width; }
    void writeRow(int, const Rgb* row) override {
        for (int x = 0; x < width_; ++x)
            red += row[x] == kRed ? 1 : 0;
    }
    std::int64_t red = 0;

private:
    int width_ = 0;
};

double PeakResidentMiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void Gigapixel(benchmark::State& state) {
    const BlobField source;
    std::int64_t red = 0;
    for (auto _ : state) {
        CountingTarget target;
        Skeletonize(source, target);
        red = target.red;
    }
    state.counters["Mpx/s"] =
        benchmark::Counter(static_cast<double>(BlobField::kSize) * BlobField::kSize / 1e6,
                           benchmark::Counter::kIsIterationInvariantRate);
    state.counters["peak_MiB"] = PeakResidentMiB();
    state.counters["skeleton_px"] = static_cast<double>(red);
}

BENCHMARK(Gigapixel)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

} // namespace
} // namespace skel::bench

BENCHMARK_MAIN();
