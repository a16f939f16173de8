#pragma once

// The analysis's neighbour counting, shared by the files that build AnalysisKernels for each
// vector target with that target's flags. Everything here has internal linkage and uses no
// inline function of the engine's other headers, so that code built for a wide target is never
// the copy a narrower caller links to.

#include "AnalysisKernels.h"

#include <cstring>

namespace skel {
namespace {

using Word = BitGrid::Word;

// Adds three words column by column into the low and high bit of each column's sum.
template <class V> void AddThree(V a, V b, V c, V& low, V& high) {
    const V ab = a ^ b;
    low = ab ^ c;
    high = (a & b) | (ab & c);
}

// The cells of `self` with one, two and three or more neighbours, for words or vectors of words
// given with the words on either side of each and of those above and below.
template <class V>
void SortByDegree(V upLeft, V up, V upRight, V left, V self, V right, V downLeft, V down,
                  V downRight, V& ends, V& lines, V& junctions) {
    const V west = (self << 1) | (left >> 63);
    const V east = (self >> 1) | (right << 63);
    const V northWest = (up << 1) | (upLeft >> 63);
    const V northEast = (up >> 1) | (upRight << 63);
    const V southWest = (down << 1) | (downLeft >> 63);
    const V southEast = (down >> 1) | (downRight << 63);
    V low1, high1, low2, high2, low3, high3;
    AddThree(west, southWest, down, low1, high1);
    AddThree(southEast, east, northEast, low2, high2);
    AddThree(low1, low2, up, low3, high3);
    const V ones = low3 ^ northWest;
    // Four words of twos: their sum's twos bit, and whether it reaches four.
    V twosLow, twosHigh;
    AddThree(high1, high2, high3, twosLow, twosHigh);
    const V lastTwo = low3 & northWest;
    const V twos = twosLow ^ lastTwo;
    const V fourOrMore = twosHigh | (twosLow & lastTwo);
    ends = self & ones & ~twos & ~fourOrMore;
    lines = self & ~ones & twos & ~fourOrMore;
    junctions = self & (fourOrMore | (ones & twos));
}

// Runs of words, kBytes / 8 at a time, then one at a time.
template <std::size_t kBytes>
void DegreesRun(const Word* cells, std::size_t first, std::size_t count, std::size_t stride,
                Word* ends, Word* lines, Word* junctions) {
    using V [[gnu::vector_size(kBytes)]] = Word;
    constexpr std::size_t kLanes = kBytes / sizeof(Word);
    const auto s = static_cast<std::ptrdiff_t>(stride);
    std::size_t k = 0;
    for (; k + kLanes <= count; k += kLanes) {
        const Word* at = cells + first + k;
        const auto load = [&](std::ptrdiff_t offset) {
            V v;
            std::memcpy(&v, at + offset, sizeof v);
            return v;
        };
        V e, l, j;
        SortByDegree(load(-s - 1), load(-s), load(-s + 1), load(-1), load(0), load(1), load(s - 1),
                     load(s), load(s + 1), e, l, j);
        std::memcpy(ends + k, &e, sizeof e);
        std::memcpy(lines + k, &l, sizeof l);
        std::memcpy(junctions + k, &j, sizeof j);
    }
    for (; k < count; ++k) {
        const Word* at = cells + first + k;
        SortByDegree(at[-s - 1], at[-s], at[-s + 1], at[-1], at[0], at[1], at[s - 1], at[s],
                     at[s + 1], ends[k], lines[k], junctions[k]);
    }
}

} // namespace
} // namespace skel
