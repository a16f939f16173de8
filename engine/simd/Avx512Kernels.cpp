#include "LaneKernels.h"
#include "TargetKernels.h"

#include <immintrin.h>

namespace skel {
namespace {

// Eight words to a 64-byte register.
struct Avx512 {
    using V [[gnu::vector_size(64)]] = Word;
    static constexpr std::size_t kLanes = 8;

    static V Load(const Word* words) { return V(_mm512_loadu_si512(words)); }
    static V Gather(const Word* base, const std::size_t* indices) {
        return V{base[indices[0]], base[indices[1]], base[indices[2]], base[indices[3]],
                 base[indices[4]], base[indices[5]], base[indices[6]], base[indices[7]]};
    }
    static void Store(V v, Word* words) { _mm512_storeu_si512(words, __m512i(v)); }
    static bool None(V v) { return _mm512_test_epi64_mask(__m512i(v), __m512i(v)) == 0; }
    static int Count(Word word) { return static_cast<int>(_mm_popcnt_u64(word)); }
};

// Sixteen pixels to a compare; the tail through a masked load.
void PackRow(const Rgb* pixels, int width, Word* row) {
    const __m512i white = _mm512_set1_epi32(static_cast<int>(kWhite));
    for (int x = 0; x < width; x += BitGrid::kBitsPerWord) {
        Word bits = 0;
        for (int i = 0; i < BitGrid::kBitsPerWord && x + i < width; i += 16) {
            const int left = width - x - i;
            const auto present = static_cast<__mmask16>(left >= 16 ? 0xFFFF : (1u << left) - 1);
            const __m512i colours = _mm512_maskz_loadu_epi32(present, pixels + x + i);
            bits |= Word{_mm512_mask_cmpeq_epi32_mask(present, colours, white)} << i;
        }
        row[x / BitGrid::kBitsPerWord] = bits;
    }
}

// Sixteen pixels to a blend under the cells as a mask; the tail through a masked store.
void DrawRow(const Word* cells, int width, std::uint32_t ink, std::uint32_t paper,
             std::uint32_t* pixels) {
    const __m512i inks = _mm512_set1_epi32(static_cast<int>(ink));
    const __m512i papers = _mm512_set1_epi32(static_cast<int>(paper));
    for (int x = 0; x < width; x += 16) {
        const auto set =
            static_cast<__mmask16>(cells[x / BitGrid::kBitsPerWord] >> (x % BitGrid::kBitsPerWord));
        const __m512i colours = _mm512_mask_blend_epi32(set, papers, inks);
        const int left = width - x;
        if (left >= 16)
            _mm512_storeu_si512(pixels + x, colours);
        else
            _mm512_mask_storeu_epi32(pixels + x, static_cast<__mmask16>((1u << left) - 1), colours);
    }
}

} // namespace

const PassKernels kAvx512Kernels{SelectRun<Avx512>, SelectAt<Avx512>, PackRow, DrawRow,
                                 BorderCandidatesAt<Avx512>};

} // namespace skel
