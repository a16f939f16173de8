#include "GridConversion.h"
#include "Pictures.h"
#include "ReferenceThinning.h"
#include "Skeletonize.h"
#include "ThinUntilStable.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <map>

namespace skel::bench {
namespace {

using testing::MemoryImage;
using Clock = std::chrono::steady_clock;

enum Picture : int { kDisc, kStrokes, kNoise, kSmallDisc };

// (a) to (c) at full size; kSmallDisc stands in for (a) where the plain rule would take minutes.
const MemoryImage& PictureFor(std::int64_t picture) {
    static std::map<std::int64_t, MemoryImage> cache;
    auto found = cache.find(picture);
    if (found == cache.end()) {
        switch (picture) {
        case kDisc:
            found = cache.emplace(picture, DiscPicture(4096, 4000)).first;
            break;
        case kStrokes:
            found = cache.emplace(picture, StrokesPicture(4096, 0.17)).first;
            break;
        case kNoise:
            found = cache.emplace(picture, NoisePicture(1024, 0.5)).first;
            break;
        default:
            found = cache.emplace(picture, DiscPicture(512, 500)).first;
            break;
        }
    }
    return found->second;
}

void ReportRate(benchmark::State& state, const MemoryImage& picture) {
    state.counters["Mpx/s"] = benchmark::Counter(picture.width() * picture.height() / 1e6,
                                                 benchmark::Counter::kIsIterationInvariantRate);
}

double Seconds(Clock::duration duration) {
    return std::chrono::duration<double>(duration).count();
}

// Fastest of a few runs of the engine's thinning alone.
double EngineThinningSeconds(const BinaryGrid& built) {
    double best = 1e30;
    for (int run = 0; run < 3; ++run) {
        BinaryGrid grid = built;
        const auto start = Clock::now();
        ThinUntilStable(grid);
        best = std::min(best, Seconds(Clock::now() - start));
    }
    return best;
}

reference::Grid ReferenceGridOf(const MemoryImage& picture) {
    reference::Grid grid(picture.width(), picture.height());
    for (int x = 0; x < picture.width(); ++x)
        for (int y = 0; y < picture.height(); ++y)
            grid.columns[x][y] = picture.at(x, y) == kWhite ? 1 : 0;
    return grid;
}

void WholeSkeletonize(benchmark::State& state) {
    const MemoryImage& source = PictureFor(state.range(0));
    MemoryImage target(1, 1);
    for (auto _ : state)
        Skeletonize(source, target);
    ReportRate(state, source);
}

void ThinningAlone(benchmark::State& state) {
    const MemoryImage& source = PictureFor(state.range(0));
    const BinaryGrid built = BuildGrid(source);
    std::size_t passes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        BinaryGrid grid = built;
        state.ResumeTiming();
        passes = ThinUntilStable(grid).size();
    }
    ReportRate(state, source);
    state.counters["passes"] = static_cast<double>(passes);
}

// (d): what any skeletonizer pays to read and draw the picture.
void BuildAndDrawOnly(benchmark::State& state) {
    const MemoryImage& source = PictureFor(state.range(0));
    MemoryImage target(1, 1);
    for (auto _ : state) {
        target.resize(source.width(), source.height());
        DrawGrid(BuildGrid(source), target);
    }
    ReportRate(state, source);
}

// The plain rule, thinning alone; "x_engine" is how many times slower it is than the engine.
void ReferenceThinning(benchmark::State& state) {
    const MemoryImage& source = PictureFor(state.range(0));
    const reference::Grid built = ReferenceGridOf(source);
    const double engineSeconds = EngineThinningSeconds(BuildGrid(source));
    double referenceSeconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        reference::Grid grid = built;
        state.ResumeTiming();
        const auto start = Clock::now();
        benchmark::DoNotOptimize(reference::Thin(grid));
        referenceSeconds += Seconds(Clock::now() - start);
    }
    const double perRun = referenceSeconds / static_cast<double>(state.iterations());
    ReportRate(state, source);
    state.counters["x_engine"] = perRun / engineSeconds;
    if (state.range(0) == kSmallDisc) {
        // Passes grow with the diameter and cells with its square: (a) is 8 times the size.
        state.counters["est_a_ms"] = perRun * 512 * 1e3;
    }
}

void Pictures(benchmark::internal::Benchmark* benchmark) {
    benchmark->ArgName("picture")->Unit(benchmark::kMillisecond);
}

BENCHMARK(WholeSkeletonize)->Apply(Pictures)->Arg(kDisc)->Arg(kStrokes)->Arg(kNoise);
BENCHMARK(ThinningAlone)->Apply(Pictures)->Arg(kDisc)->Arg(kStrokes)->Arg(kNoise)->Arg(kSmallDisc);
BENCHMARK(BuildAndDrawOnly)->Apply(Pictures)->Arg(kStrokes);
BENCHMARK(ReferenceThinning)
    ->Apply(Pictures)
    ->Arg(kStrokes)
    ->Arg(kNoise)
    ->Arg(kSmallDisc)
    ->Iterations(1);

} // namespace
} // namespace skel::bench

BENCHMARK_MAIN();
