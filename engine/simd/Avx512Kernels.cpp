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
    // Each nibble's cells from a table, summed over the bytes of each lane.
    static V Counts(V v) {
        const __m512i table = _mm512_set4_epi32(0x04030302, 0x03020201, 0x03020201, 0x02010100);
        const __m512i nibble = _mm512_set1_epi8(0x0F);
        const __m512i low = _mm512_and_si512(__m512i(v), nibble);
        const __m512i high = _mm512_and_si512(__m512i(v >> 4), nibble);
        const __m512i bytes =
            _mm512_add_epi8(_mm512_shuffle_epi8(table, low), _mm512_shuffle_epi8(table, high));
        return V(_mm512_sad_epu8(bytes, _mm512_setzero_si512()));
    }
    // The lanes with cells and their indices packed to the front, then interleaved: two stores
    // for the eight lanes, and no branch.
    static std::size_t Keep(V v, const std::size_t* indices, SelectedWord* kept) {
        const __mmask8 found = _mm512_test_epi64_mask(__m512i(v), __m512i(v));
        const __m512i at = _mm512_maskz_compress_epi64(found, _mm512_loadu_si512(indices));
        const __m512i cells = _mm512_maskz_compress_epi64(found, __m512i(v));
        _mm512_storeu_si512(kept, _mm512_permutex2var_epi64(
                                      at, _mm512_setr_epi64(0, 8, 1, 9, 2, 10, 3, 11), cells));
        _mm512_storeu_si512(
            kept + 4,
            _mm512_permutex2var_epi64(at, _mm512_setr_epi64(4, 12, 5, 13, 6, 14, 7, 15), cells));
        return static_cast<std::size_t>(_mm_popcnt_u32(found));
    }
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
