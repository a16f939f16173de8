#include "LaneKernels.h"
#include "TargetKernels.h"

#include <array>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace skel {
namespace {

// Two words in the halves of one 16-byte register, which every x86-64 has.
struct Baseline {
    using V [[gnu::vector_size(16)]] = Word;
    static constexpr std::size_t kLanes = 2;

    static V Load(const Word* words) {
        V v;
        std::memcpy(&v, words, sizeof v);
        return v;
    }
    static V Gather(const Word* base, const std::size_t* indices) {
        return V{base[indices[0]], base[indices[1]]};
    }
    static void Store(V v, Word* words) { std::memcpy(words, &v, sizeof v); }
    static bool None(V v) { return (v[0] | v[1]) == 0; }
    static int Count(Word word) { return CountCells(word); }
    static V Counts(V v) {
        return V{static_cast<Word>(CountCells(v[0])), static_cast<Word>(CountCells(v[1]))};
    }
    static std::size_t Keep(V v, const std::size_t* indices, SelectedWord* kept) {
        return KeepEach<V, kLanes>(v, indices, kept);
    }
};

// Sixteen compares and one mask extraction for every sixteen pixels.
Word PackFullWord(const Rgb* pixels) {
#if defined(__SSE2__)
    const __m128i white = _mm_set1_epi32(static_cast<int>(kWhite));
    Word bits = 0;
    for (int i = 0; i < BitGrid::kBitsPerWord; i += 16) {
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
    return PackTail(pixels, BitGrid::kBitsPerWord);
#endif
}

void PackRow(const Rgb* pixels, int width, Word* row) {
    const int fullWords = width / BitGrid::kBitsPerWord;
    for (int w = 0; w < fullWords; ++w)
        row[w] = PackFullWord(pixels + w * BitGrid::kBitsPerWord);
    if (width % BitGrid::kBitsPerWord != 0)
        row[fullWords] =
            PackTail(pixels + fullWords * BitGrid::kBitsPerWord, width % BitGrid::kBitsPerWord);
}

// Four pixels at a time by one 16-byte copy of their pattern's colours.
void DrawRow(const Word* cells, int width, std::uint32_t ink, std::uint32_t paper,
             std::uint32_t* pixels) {
    std::array<std::array<std::uint32_t, 4>, 16> quads;
    for (unsigned pattern = 0; pattern < 16; ++pattern)
        for (unsigned i = 0; i < 4; ++i)
            quads[pattern][i] = ((pattern >> i) & 1) != 0 ? ink : paper;
    int x = 0;
    for (; x + 4 <= width; x += 4)
        std::memcpy(
            pixels + x,
            quads[(cells[x / BitGrid::kBitsPerWord] >> (x % BitGrid::kBitsPerWord)) & 15].data(),
            sizeof(quads[0]));
    DrawTail(cells, x, width, ink, paper, pixels);
}

} // namespace

const PassKernels kBaselineKernels{SelectRun<Baseline>, SelectAt<Baseline>, PackRow, DrawRow,
                                   BorderCandidatesAt<Baseline>};

} // namespace skel
