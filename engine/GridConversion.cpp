#include "GridConversion.h"

#include "PassKernels.h"

#include <cstdint>
#include <vector>

namespace skel {
namespace {

// A megapixel takes about a millisecond to read or draw; less per thread is not worth waking
// another.
constexpr std::size_t kPixelsPerThread = std::size_t{1} << 20;
// Threads take bands as they come free, a few each, so that one kept waiting by other work on
// its core holds up the others for less.
constexpr int kBandsPerThread = 4;

// Calls job(firstRow, endRow) for bands of rows covering the grid, on the team's threads when
// the surface allows it and the picture is large enough to be worth it.
template <class Job>
void ForEachBand(const BitGrid& grid, bool concurrent, ThreadTeam& team, Job&& job) {
    const auto pixels = static_cast<std::size_t>(grid.width()) * grid.height();
    const int threads = concurrent ? team.threadsFor(pixels, kPixelsPerThread) : 1;
    const std::size_t bands = threads == 1 ? 1 : std::size_t{kBandsPerThread} * threads;
    const auto rowAt = [&](std::size_t band) {
        return static_cast<int>(static_cast<std::size_t>(grid.height()) * band / bands);
    };
    team.forEach(bands, threads, [&](std::size_t band) { job(rowAt(band), rowAt(band + 1)); });
}

} // namespace

BinaryGrid BuildGrid(const PixelSource& source, int threads) {
    ThreadTeam team(threads);
    return BuildGrid(source, team);
}

BinaryGrid BuildGrid(const PixelSource& source, ThreadTeam& team) {
    const int width = source.width();
    const int height = source.height();
    BinaryGrid grid(width, height);
    if (width == 0 || height == 0)
        return grid;
    const PassKernels& kernels = ActiveKernels();
    ForEachBand(grid, source.readsRowsConcurrently(), team, [&](int firstRow, int endRow) {
        std::vector<Rgb> pixels(static_cast<std::size_t>(width));
        for (int y = firstRow; y < endRow; ++y) {
            source.readRow(y, pixels.data());
            kernels.packRow(pixels.data(), width, grid.row(y));
        }
    });
    return grid;
}

void RowPainter::draw(const BitGrid::Word* cells, int width, std::uint32_t* pixels) const {
    ActiveKernels().drawRow(cells, width, ink_, paper_, pixels);
}

void DrawGrid(const BinaryGrid& grid, PixelTarget& target, int threads) {
    ThreadTeam team(threads);
    DrawGrid(grid, target, team);
}

void DrawGrid(const BinaryGrid& grid, PixelTarget& target, ThreadTeam& team) {
    const int width = grid.width();
    const int height = grid.height();
    if (width == 0 || height == 0)
        return;
    ForEachBand(grid, target.writesRowsConcurrently(), team, [&](int firstRow, int endRow) {
        std::vector<Rgb> pixels(static_cast<std::size_t>(width));
        for (int y = firstRow; y < endRow; ++y) {
            kRedOnBlack.draw(grid.row(y), width, pixels.data());
            target.writeRow(y, pixels.data());
        }
    });
}

} // namespace skel
