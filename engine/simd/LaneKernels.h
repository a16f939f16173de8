#pragma once

// The kernels' loops, shared by the files that build PassKernels for each vector target with
// that target's compiler flags. Everything here has internal linkage, and those files call no
// inline function of the engine's other headers outside it with a type of their own: code built
// for a wide target must never be the copy that a narrower caller links to.

#include "BorderCandidates.h"
#include "PassKernels.h"
#include "ThinningRule.h"

#include <array>
#include <cstring>

namespace skel {
namespace {

using Word = BitGrid::Word;

// One word or a vector of words; a type of this file alone, so that the rule's template is
// instantiated afresh for every target.
template <class V> struct Lanes {
    V v;

    friend Lanes operator&(Lanes a, Lanes b) { return {a.v & b.v}; }
    friend Lanes operator|(Lanes a, Lanes b) { return {a.v | b.v}; }
    friend Lanes operator^(Lanes a, Lanes b) { return {a.v ^ b.v}; }
    friend Lanes operator~(Lanes a) { return {~a.v}; }
    friend Lanes operator<<(Lanes a, int bits) { return {a.v << bits}; }
    friend Lanes operator>>(Lanes a, int bits) { return {a.v >> bits}; }
    Lanes& operator|=(Lanes other) { return *this = *this | other; }
};

using OneWord = Lanes<Word>;

// The rule on the word at cells[i], one word at a time.
Word SelectOne(const Word* cells, std::size_t i, std::size_t stride, int kind) {
    const Word* up = cells + i - stride;
    const Word* mid = cells + i;
    const Word* down = cells + i + stride;
    return SelectedCells(OneWord{up[-1]}, OneWord{up[0]}, OneWord{up[1]}, OneWord{mid[-1]},
                         OneWord{mid[0]}, OneWord{mid[1]}, OneWord{down[-1]}, OneWord{down[0]},
                         OneWord{down[1]}, kind)
        .v;
}

// A target T provides: V, a vector of kLanes words; Load(words), kLanes consecutive words;
// Gather(base, indices), base[indices[k]] in lane k; Store(v, words); None(v), whether every lane
// is 0; Count(word), the cells of a word; Counts(v), the cells of each lane; Keep(v, indices,
// kept), which writes the lanes with cells, in order and with their indices, to kept[0] onwards,
// up to kLanes words in all, and returns how many have cells.

// Keep, one lane at a time.
template <class V, std::size_t kLanes>
std::size_t KeepEach(V selected, const std::size_t* indices, SelectedWord* kept) {
    std::size_t count = 0;
    for (std::size_t k = 0; k < kLanes; ++k) {
        kept[count] = {indices[k], selected[k]};
        count += selected[k] != 0;
    }
    return count;
}

template <class T>
std::int64_t SelectRun(const Word* cells, std::size_t first, std::size_t count, std::size_t stride,
                       int kind, Word* selected) {
    using V = Lanes<typename T::V>;
    std::int64_t total = 0;
    std::size_t k = 0;
    for (; k + T::kLanes <= count; k += T::kLanes) {
        const Word* at = cells + first + k;
        const auto load = [&](std::ptrdiff_t offset) { return V{T::Load(at + offset)}; };
        const V self = load(0);
        if (T::None(self.v)) {
            std::memset(selected + k, 0, T::kLanes * sizeof(Word));
            continue;
        }
        const auto s = static_cast<std::ptrdiff_t>(stride);
        T::Store(SelectedCells(load(-s - 1), load(-s), load(-s + 1), load(-1), self, load(1),
                               load(s - 1), load(s), load(s + 1), kind)
                     .v,
                 selected + k);
        for (std::size_t j = k; j < k + T::kLanes; ++j)
            total += T::Count(selected[j]);
    }
    for (; k < count; ++k) {
        selected[k] = cells[first + k] == 0 ? 0 : SelectOne(cells, first + k, stride, kind);
        total += T::Count(selected[k]);
    }
    return total;
}

template <class T>
Selection SelectAt(const Word* cells, const std::size_t* indices, std::size_t count,
                   std::size_t stride, int kind, SelectedWord* selected) {
    using V = Lanes<typename T::V>;
    // Each lane counts in its own lane; the lanes are summed once at the end.
    typename T::V counts{};
    std::size_t kept = 0;
    std::size_t k = 0;
    for (; k + T::kLanes <= count; k += T::kLanes) {
        const auto gather = [&](std::ptrdiff_t offset) {
            return V{T::Gather(cells + offset, indices + k)};
        };
        const auto s = static_cast<std::ptrdiff_t>(stride);
        const V found =
            SelectedCells(gather(-s - 1), gather(-s), gather(-s + 1), gather(-1), gather(0),
                          gather(1), gather(s - 1), gather(s), gather(s + 1), kind);
        counts += T::Counts(found.v);
        kept += T::Keep(found.v, indices + k, selected + kept);
    }
    std::int64_t total = 0;
    for (std::size_t lane = 0; lane < T::kLanes; ++lane)
        total += static_cast<std::int64_t>(counts[lane]);
    for (; k < count; ++k) {
        const Word found = SelectOne(cells, indices[k], stride, kind);
        selected[kept] = {indices[k], found};
        kept += found != 0;
        total += T::Count(found);
    }
    return {kept, total};
}

// The border candidates of the word at words[index], built from its 27 words, each read at
// base + offset + index for the index of its lane.
template <class W, class Read, class IsZero>
voxel::BorderCandidates<W> BorderCandidatesFrom(Read read, std::ptrdiff_t rowStride,
                                                std::ptrdiff_t sliceStride, const int* direction,
                                                IsZero isZero) {
    std::array<W, 27> plane;
    for (int dz = -1; dz <= 1; ++dz)
        for (int dy = -1; dy <= 1; ++dy) {
            const std::ptrdiff_t offset = dz * sliceStride + dy * rowStride;
            const W before = read(offset - 1), word = read(offset), after = read(offset + 1);
            const auto at = static_cast<std::size_t>((dz + 1) * 9 + (dy + 1) * 3 + 1);
            plane[at - 1] = (word << 1) | (before >> 63);
            plane[at] = word;
            plane[at + 1] = (word >> 1) | (after << 63);
        }
    return voxel::BorderCandidatesOf(plane, direction[0], direction[1], direction[2], isZero);
}

template <class T>
void BorderCandidatesAt(const Word* words, const std::size_t* indices, std::size_t count,
                        std::ptrdiff_t rowStride, std::ptrdiff_t sliceStride, const int* direction,
                        Word* attached, Word* unsettled) {
    using V = Lanes<typename T::V>;
    std::size_t k = 0;
    for (; k + T::kLanes <= count; k += T::kLanes) {
        const auto found = BorderCandidatesFrom<V>(
            [&](std::ptrdiff_t offset) { return V{T::Gather(words + offset, indices + k)}; },
            rowStride, sliceStride, direction, [](V v) { return T::None(v.v); });
        T::Store(found.attached.v, attached + k);
        T::Store(found.unsettled.v, unsettled + k);
    }
    for (; k < count; ++k) {
        const auto found = BorderCandidatesFrom<OneWord>(
            [&](std::ptrdiff_t offset) { return OneWord{words[offset + indices[k]]}; }, rowStride,
            sliceStride, direction, [](OneWord v) { return v.v == 0; });
        attached[k] = found.attached.v;
        unsettled[k] = found.unsettled.v;
    }
}

// The last `count` pixels of a row, fewer than a word's. Targets with masked loads and stores
// need neither this nor DrawTail.
[[maybe_unused]] Word PackTail(const Rgb* pixels, int count) {
    Word bits = 0;
    for (int i = 0; i < count; ++i)
        bits |= Word{pixels[i] == kWhite} << i;
    return bits;
}

// Pixels from `first` to `width`, one at a time.
[[maybe_unused]] void DrawTail(const Word* cells, int first, int width, std::uint32_t ink,
                               std::uint32_t paper, std::uint32_t* pixels) {
    for (int x = first; x < width; ++x)
        pixels[x] = ((cells[x / BitGrid::kBitsPerWord] >> (x % BitGrid::kBitsPerWord)) & 1) != 0
                        ? ink
                        : paper;
}

} // namespace
} // namespace skel
