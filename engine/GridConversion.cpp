#include "GridConversion.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace skel {
namespace {

using Word = BitGrid::Word;
constexpr int kBits = BitGrid::kBitsPerWord;

Word packWord(const Rgb* pixels, int count) {
    Word bits = 0;
    for (int i = 0; i < count; ++i)
        bits |= Word{pixels[i] == kWhite} << i;
    return bits;
}

// Sixteen compares and one mask extraction for every sixteen pixels.
Word packFullWord(const Rgb* pixels) {
#if defined(__SSE2__)
    const __m128i white = _mm_set1_epi32(static_cast<int>(kWhite));
    Word bits = 0;
    for (int i = 0; i < kBits; i += 16) {
        const auto load = [&](int at) {
            const __m128i colours = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + at));
            return _mm_cmpeq_epi32(colours, white);
        };
        const __m128i low = _mm_packs_epi32(load(i), load(i + 4));
        const __m128i high = _mm_packs_epi32(load(i + 8), load(i + 12));
        const auto mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(low, high)));
        bits |= Word{mask} << i;
    }
    return bits;
#else
    return packWord(pixels, kBits);
#endif
}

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
    const int fullWords = width / kBits;
    const int tail = width % kBits;
    ForEachBand(grid, source.readsRowsConcurrently(), team, [&](int firstRow, int endRow) {
        std::vector<Rgb> pixels(static_cast<std::size_t>(width));
        for (int y = firstRow; y < endRow; ++y) {
            source.readRow(y, pixels.data());
            Word* row = grid.row(y);
            for (int w = 0; w < fullWords; ++w)
                row[w] = packFullWord(pixels.data() + w * kBits);
            if (tail != 0)
                row[fullWords] = packWord(pixels.data() + fullWords * kBits, tail);
        }
    });
    return grid;
}

void RowPainter::draw(const BitGrid::Word* cells, int width, std::uint32_t* pixels) const {
    int x = 0;
    for (; x + 4 <= width; x += 4)
        std::memcpy(pixels + x, quads_[(cells[x / kBits] >> (x % kBits)) & 15].data(),
                    sizeof(quads_[0]));
    for (; x < width; ++x)
        pixels[x] = ((cells[x / kBits] >> (x % kBits)) & 1) != 0 ? ink_ : paper_;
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
