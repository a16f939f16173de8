#include "GridConversion.h"
#include "Pictures.h"
#include "ReferenceThinning.h"
#include "SkeletonAnalysis.h"
#include "Skeletonize.h"
#include "ThinUntilStable.h"
#include "VectorTarget.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace skel::bench {
namespace {

using testing::MemoryImage;
using Clock = std::chrono::steady_clock;

enum class Picture {
    Disc,      // (a) 4096 x 4096, one filled disc 4000 across
    Strokes,   // (b) 4096 x 4096, strokes 3 to 15 thick, 17 % white
    Noise,     // (c) 1024 x 1024, half of the pixels white
    BigNoise,  // (c) at 4096 x 4096, for the analysis of many small pieces and junctions
    SmallDisc, // (a) scaled down to 512 x 512 with a disc 500 across, for the plain rule
    Blobs,     // 4096 x 4096, a disc 40 to 218 across in every 256 x 256 cell
    Square,    // 4096 x 4096, one filled square 4000 wide
    Disc1024,  // (a) scaled down to 1024 x 1024 with a disc 1000 across
    Blobs1024, // the blobs of 1024 x 1024
    Text,      // 2048 x 1024, lines of letter-like glyphs
    NearWhite, // 4096 x 4096, shades one step off white and a few white specks
    Empty,     // 4096 x 4096, all black
};

const MemoryImage& Generated(Picture picture) {
    static std::map<Picture, MemoryImage> cache;
    auto found = cache.find(picture);
    if (found != cache.end())
        return found->second;
    switch (picture) {
    case Picture::Disc:
        return cache.emplace(picture, DiscPicture(4096, 4000)).first->second;
    case Picture::Strokes:
        return cache.emplace(picture, StrokesPicture(4096, 0.17)).first->second;
    case Picture::Noise:
        return cache.emplace(picture, NoisePicture(1024, 0.5)).first->second;
    case Picture::Blobs:
        return cache.emplace(picture, BlobsPicture(4096)).first->second;
    case Picture::Square:
        return cache.emplace(picture, SquarePicture(4096, 4000)).first->second;
    case Picture::Disc1024:
        return cache.emplace(picture, DiscPicture(1024, 1000)).first->second;
    case Picture::Blobs1024:
        return cache.emplace(picture, BlobsPicture(1024)).first->second;
    case Picture::BigNoise:
        return cache.emplace(picture, NoisePicture(4096, 0.5)).first->second;
    case Picture::Text:
        return cache.emplace(picture, TextPicture(2048, 1024)).first->second;
    case Picture::NearWhite:
        return cache.emplace(picture, NearWhitePicture(4096)).first->second;
    case Picture::Empty:
        return cache.emplace(picture, MemoryImage(4096, 4096)).first->second;
    case Picture::SmallDisc:
        break;
    }
    return cache.emplace(picture, DiscPicture(512, 500)).first->second;
}

double Seconds(Clock::duration duration) {
    return std::chrono::duration<double>(duration).count();
}

template <class Run> double FastestSeconds(Run&& run) {
    double best = 1e30;
    for (int attempt = 0; attempt < 3; ++attempt) {
        const auto start = Clock::now();
        run();
        best = std::min(best, Seconds(Clock::now() - start));
    }
    return best;
}

void ReportRate(benchmark::State& state, const MemoryImage& picture) {
    state.counters["Mpx/s"] = benchmark::Counter(picture.width() * picture.height() / 1e6,
                                                 benchmark::Counter::kIsIterationInvariantRate);
}

reference::Grid ReferenceGridOf(const MemoryImage& picture) {
    reference::Grid grid(picture.width(), picture.height());
    for (int x = 0; x < picture.width(); ++x)
        for (int y = 0; y < picture.height(); ++y)
            grid.columns[x][y] = picture.at(x, y) == kWhite ? 1 : 0;
    return grid;
}

// The benchmarks below that take an argument take it as the number of threads.
int Threads(const benchmark::State& state) {
    return static_cast<int>(state.range(0));
}

void WholeSkeletonize(benchmark::State& state, Picture picture) {
    const MemoryImage& source = Generated(picture);
    MemoryImage target(source.width(), source.height());
    for (auto _ : state)
        Skeletonize(source, target, Threads(state));
    ReportRate(state, source);
}

void ThinningAlone(benchmark::State& state, Picture picture) {
    const MemoryImage& source = Generated(picture);
    const BinaryGrid built = BuildGrid(source);
    std::size_t passes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        BinaryGrid grid = built;
        state.ResumeTiming();
        passes = ThinUntilStable(grid, Threads(state)).size();
    }
    ReportRate(state, source);
    state.counters["passes"] = static_cast<double>(passes);
}

// Analysis of a thinned picture: minimal skeleton and graph, and with pruning. "x_thinning" is
// how many times longer it takes than thinning the same picture.
void Analysis(benchmark::State& state, Picture picture, double prune) {
    const MemoryImage& source = Generated(picture);
    const BinaryGrid built = BuildGrid(source);
    const double thinningSeconds = FastestSeconds([&] {
        BinaryGrid grid = built;
        ThinUntilStable(grid);
    });
    BinaryGrid skeleton = built;
    ThinUntilStable(skeleton);
    double analysisSeconds = 0;
    std::size_t branches = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        const SkeletonAnalysis analysis = AnalyzeSkeleton(skeleton, prune);
        analysisSeconds += Seconds(Clock::now() - start);
        branches = analysis.graph.branches.size();
    }
    ReportRate(state, source);
    state.counters["branches"] = static_cast<double>(branches);
    state.counters["x_thinning"] =
        analysisSeconds / static_cast<double>(state.iterations()) / thinningSeconds;
}

// (d): reading and drawing the picture with no thinning, what any skeletonizer pays.
// "whole/floor" is how many times longer the whole Skeletonize of the same picture takes.
void BuildAndDrawOnly(benchmark::State& state, Picture picture) {
    const MemoryImage& source = Generated(picture);
    MemoryImage target(source.width(), source.height());
    double floorSeconds = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        target.resize(source.width(), source.height());
        DrawGrid(BuildGrid(source, Threads(state)), target, Threads(state));
        floorSeconds += Seconds(Clock::now() - start);
    }
    ReportRate(state, source);
    const double wholeSeconds =
        FastestSeconds([&] { Skeletonize(source, target, Threads(state)); });
    state.counters["whole/floor"] =
        wholeSeconds / (floorSeconds / static_cast<double>(state.iterations()));
}

// The plain rule, thinning alone. "x_engine" is how many times longer it takes than the engine's
// thinning; for the small disc, "est_a_ms" scales it up to (a): passes grow with the diameter
// and cells with its square, and (a) is eight times the size.
void ReferenceThinning(benchmark::State& state, Picture picture) {
    const MemoryImage& source = Generated(picture);
    const reference::Grid built = ReferenceGridOf(source);
    const BinaryGrid engineBuilt = BuildGrid(source);
    const double engineSeconds = FastestSeconds([&] {
        BinaryGrid grid = engineBuilt;
        ThinUntilStable(grid, 1);
    });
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
    if (picture == Picture::SmallDisc)
        state.counters["est_a_ms"] = perRun * 8 * 8 * 8 * 1e3;
}

// Whole Skeletonize or thinning alone, one thread, on the kernels of one vector target, so that
// one run sets every target this processor runs beside the baseline.
void OnTarget(benchmark::State& state, VectorTarget target, Picture picture, bool whole) {
    const VectorTarget before = ActiveVectorTarget();
    UseVectorTarget(target);
    const MemoryImage& source = Generated(picture);
    MemoryImage drawn(source.width(), source.height());
    const BinaryGrid built = BuildGrid(source, 1);
    for (auto _ : state) {
        if (whole) {
            Skeletonize(source, drawn, 1);
            continue;
        }
        state.PauseTiming();
        BinaryGrid grid = built;
        state.ResumeTiming();
        ThinUntilStable(grid, 1);
    }
    ReportRate(state, source);
    UseVectorTarget(before);
}

// What the machine copies per second, 64 MB at a time: the floor of reading a 4096 x 4096
// picture and drawing one.
void MemoryBandwidth(benchmark::State& state) {
    const std::vector<char> from(std::size_t{64} << 20, 1);
    std::vector<char> to(from.size());
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size());
        benchmark::DoNotOptimize(to.data());
    }
    state.counters["GB/s"] = benchmark::Counter(static_cast<double>(from.size()) / 1e9,
                                                benchmark::Counter::kIsIterationInvariantRate);
}

// Rates count wall time. CPU time adds up every thread, so on a busy machine it is the fairer
// measure of the work done.
void InMilliseconds(benchmark::internal::Benchmark* benchmark) {
    benchmark->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
}

// One thread against two, side by side.
void OnOneAndTwoThreads(benchmark::internal::Benchmark* benchmark) {
    InMilliseconds(benchmark->ArgName("threads")->Arg(1)->Arg(2));
}

BENCHMARK_CAPTURE(WholeSkeletonize, a_disc, Picture::Disc)->Apply(OnOneAndTwoThreads);
BENCHMARK_CAPTURE(WholeSkeletonize, b_strokes, Picture::Strokes)->Apply(OnOneAndTwoThreads);
BENCHMARK_CAPTURE(WholeSkeletonize, c_noise, Picture::Noise)->Apply(OnOneAndTwoThreads);
BENCHMARK_CAPTURE(WholeSkeletonize, blobs, Picture::Blobs)->Apply(OnOneAndTwoThreads);
BENCHMARK_CAPTURE(WholeSkeletonize, square, Picture::Square)->Apply(OnOneAndTwoThreads);
BENCHMARK_CAPTURE(WholeSkeletonize, disc_1024, Picture::Disc1024)->Apply(OnOneAndTwoThreads);
BENCHMARK_CAPTURE(WholeSkeletonize, blobs_1024, Picture::Blobs1024)->Apply(OnOneAndTwoThreads);
BENCHMARK_CAPTURE(WholeSkeletonize, text, Picture::Text)->Apply(OnOneAndTwoThreads);
BENCHMARK_CAPTURE(WholeSkeletonize, near_white, Picture::NearWhite)->Apply(OnOneAndTwoThreads);
BENCHMARK_CAPTURE(WholeSkeletonize, empty, Picture::Empty)->Apply(OnOneAndTwoThreads);
BENCHMARK_CAPTURE(BuildAndDrawOnly, d_floor_of_b, Picture::Strokes)->Apply(OnOneAndTwoThreads);
BENCHMARK_CAPTURE(ThinningAlone, a_disc, Picture::Disc)->Apply(OnOneAndTwoThreads);
BENCHMARK_CAPTURE(ThinningAlone, b_strokes, Picture::Strokes)->Apply(OnOneAndTwoThreads);
BENCHMARK_CAPTURE(ThinningAlone, c_noise, Picture::Noise)->Apply(OnOneAndTwoThreads);
BENCHMARK_CAPTURE(ThinningAlone, c_big_noise, Picture::BigNoise)->Apply(OnOneAndTwoThreads);
BENCHMARK_CAPTURE(ThinningAlone, a_small_disc, Picture::SmallDisc)->Apply(OnOneAndTwoThreads);
BENCHMARK_CAPTURE(ThinningAlone, blobs, Picture::Blobs)->Apply(OnOneAndTwoThreads);
BENCHMARK_CAPTURE(ThinningAlone, square, Picture::Square)->Apply(OnOneAndTwoThreads);
BENCHMARK_CAPTURE(ThinningAlone, disc_1024, Picture::Disc1024)->Apply(OnOneAndTwoThreads);
BENCHMARK(MemoryBandwidth)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Analysis, a_disc, Picture::Disc, 0)->Apply(InMilliseconds);
BENCHMARK_CAPTURE(Analysis, b_strokes, Picture::Strokes, 0)->Apply(InMilliseconds);
BENCHMARK_CAPTURE(Analysis, b_strokes_prune_10, Picture::Strokes, 10)->Apply(InMilliseconds);
BENCHMARK_CAPTURE(Analysis, c_noise, Picture::Noise, 0)->Apply(InMilliseconds);
BENCHMARK_CAPTURE(Analysis, c_big_noise, Picture::BigNoise, 0)->Apply(InMilliseconds);
BENCHMARK_CAPTURE(Analysis, c_big_noise_prune_10, Picture::BigNoise, 10)->Apply(InMilliseconds);
BENCHMARK_CAPTURE(Analysis, blobs, Picture::Blobs, 0)->Apply(InMilliseconds);
BENCHMARK_CAPTURE(Analysis, square, Picture::Square, 0)->Apply(InMilliseconds);
BENCHMARK_CAPTURE(ReferenceThinning, b_strokes, Picture::Strokes)
    ->Apply(InMilliseconds)
    ->Iterations(1);
BENCHMARK_CAPTURE(ReferenceThinning, c_noise, Picture::Noise)->Apply(InMilliseconds)->Iterations(1);
BENCHMARK_CAPTURE(ReferenceThinning, a_small_disc, Picture::SmallDisc)
    ->Apply(InMilliseconds)
    ->Iterations(1);

// Targets/{whole,thinning}/PICTURE/TARGET for every target this processor runs.
void RegisterTargetComparisons() {
    static constexpr std::pair<const char*, Picture> kPictures[] = {
        {"text", Picture::Text},
        {"noise", Picture::Noise},
        {"near_white", Picture::NearWhite},
        {"blobs", Picture::Blobs},
        {"disc", Picture::Disc},
        {"square", Picture::Square},
        {"strokes", Picture::Strokes},
        {"empty", Picture::Empty}};
    for (const bool whole : {true, false})
        for (const auto& [name, picture] : kPictures)
            for (const VectorTarget target : AvailableVectorTargets()) {
                const std::string title = std::string("Targets/") +
                                          (whole ? "whole/" : "thinning/") + name + "/" +
                                          std::string(NameOf(target));
                benchmark::RegisterBenchmark(title.c_str(), OnTarget, target, picture, whole)
                    ->Apply(InMilliseconds);
            }
}

} // namespace
} // namespace skel::bench

int main(int argc, char** argv) {
    skel::bench::RegisterTargetComparisons();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
