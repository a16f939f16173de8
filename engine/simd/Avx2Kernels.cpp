#include "LaneKernels.h"
#include "TargetKernels.h"

#include <immintrin.h>

namespace skel {
namespace {

// Four words to a 32-byte register.
struct Avx2 {
    using V [[gnu::vector_size(32)]] = Word;
    static constexpr std::size_t kLanes = 4;

    static V Load(const Word* words) {
        return V(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(words)));
    }
    static V Gather(const Word* base, const std::size_t* indices) {
        return V{base[indices[0]], base[indices[1]], base[indices[2]], base[indices[3]]};
    }
    static void Store(V v, Word* words) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(words), __m256i(v));
    }
    static bool None(V v) { return _mm256_testz_si256(__m256i(v), __m256i(v)) != 0; }
    static int Count(Word word) { return static_cast<int>(_mm_popcnt_u64(word)); }
    // Each nibble's cells from a table, summed over the bytes of each lane.
    static V Counts(V v) {
        const __m256i table = _mm256_setr_epi8(0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4, 0, 1,
                                               1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4);
        const __m256i nibble = _mm256_set1_epi8(0x0F);
        const __m256i low = _mm256_and_si256(__m256i(v), nibble);
        const __m256i high = _mm256_and_si256(__m256i(v >> 4), nibble);
        const __m256i bytes =
            _mm256_add_epi8(_mm256_shuffle_epi8(table, low), _mm256_shuffle_epi8(table, high));
        return V(_mm256_sad_epu8(bytes, _mm256_setzero_si256()));
    }
    static std::size_t Keep(V v, const std::size_t* indices, SelectedWord* kept) {
        return KeepEach<V, kLanes>(v, indices, kept);
    }
};

void PackRow(const Rgb* pixels, int width, Word* row) {
    const __m256i white = _mm256_set1_epi32(static_cast<int>(kWhite));
    const int fullWords = width / BitGrid::kBitsPerWord;
    for (int w = 0; w < fullWords; ++w) {
        const Rgb* from = pixels + w * BitGrid::kBitsPerWord;
        Word bits = 0;
        for (int i = 0; i < BitGrid::kBitsPerWord; i += 8) {
            const __m256i colours = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + i));
            const int mask =
                _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(colours, white)));
            bits |= Word{static_cast<unsigned>(mask)} << i;
        }
        row[w] = bits;
    }
    if (width % BitGrid::kBitsPerWord != 0)
        row[fullWords] =
            PackTail(pixels + fullWords * BitGrid::kBitsPerWord, width % BitGrid::kBitsPerWord);
}

// Eight pixels at a time: each lane tests its own bit of the cells.
void DrawRow(const Word* cells, int width, std::uint32_t ink, std::uint32_t paper,
             std::uint32_t* pixels) {
    const __m256i inks = _mm256_set1_epi32(static_cast<int>(ink));
    const __m256i papers = _mm256_set1_epi32(static_cast<int>(paper));
    const __m256i lanes = _mm256_setr_epi32(1, 2, 4, 8, 16, 32, 64, 128);
    int x = 0;
    for (; x + 8 <= width; x += 8) {
        const auto bits = static_cast<int>(
            (cells[x / BitGrid::kBitsPerWord] >> (x % BitGrid::kBitsPerWord)) & 255);
        const __m256i set =
            _mm256_cmpeq_epi32(_mm256_and_si256(_mm256_set1_epi32(bits), lanes), lanes);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(pixels + x),
                            _mm256_blendv_epi8(papers, inks, set));
    }
    DrawTail(cells, x, width, ink, paper, pixels);
}

} // namespace

const PassKernels kAvx2Kernels{SelectRun<Avx2>, SelectAt<Avx2>, PackRow, DrawRow,
                               BorderCandidatesAt<Avx2>};

} // namespace skel
