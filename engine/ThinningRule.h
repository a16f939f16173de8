#pragma once

#include "BinaryGrid.h"

namespace skel {

// Neighbours are numbered counter-clockwise from the left one:
//   N7 N6 N5
//   N0 .. N4
//   N1 N2 N3

// A: how many times the ring N0, N1, ..., N7, N0 steps from background to foreground.
int CountTransitions(const BinaryGrid& grid, int x, int y);

// B: how many of the eight neighbours are foreground.
int CountNeighbours(const BinaryGrid& grid, int x, int y);

// The cells of a word that a pass of the given kind (1 or 2) selects, all 64 at once, from the
// 3 x 3 words around it. Word may be a vector of words, evaluating several at once. Always
// inlined: called apart, wide vectors would pass through memory.
template <class Word>
[[gnu::always_inline]] inline Word SelectedCells(Word upLeft, Word up, Word upRight, Word left,
                                                 Word self, Word right, Word downLeft, Word down,
                                                 Word downRight, int kind) {
    const Word n0 = (self << 1) | (left >> 63);
    const Word n1 = (down << 1) | (downLeft >> 63);
    const Word n2 = down;
    const Word n3 = (down >> 1) | (downRight << 63);
    const Word n4 = (self >> 1) | (right << 63);
    const Word n5 = (up >> 1) | (upRight << 63);
    const Word n6 = up;
    const Word n7 = (up << 1) | (upLeft >> 63);

    // B as a bit-sliced sum b3 b2 b1 b0.
    const Word x012 = n0 ^ n1 ^ n2;
    const Word c012 = (n0 & n1) | (n2 & (n0 ^ n1));
    const Word x345 = n3 ^ n4 ^ n5;
    const Word c345 = (n3 & n4) | (n5 & (n3 ^ n4));
    const Word x67 = n6 ^ n7;
    const Word c67 = n6 & n7;
    const Word b0 = x012 ^ x345 ^ x67;
    const Word cOnes = (x012 & x345) | (x67 & (x012 ^ x345));
    const Word xTwos = c012 ^ c345 ^ c67;
    const Word cTwos = (c012 & c345) | (c67 & (c012 ^ c345));
    const Word b1 = xTwos ^ cOnes;
    const Word cFours = xTwos & cOnes;
    const Word b2 = cTwos ^ cFours;
    const Word b3 = cTwos & cFours;
    const Word threeToFive = ~b3 & ((~b2 & b1 & b0) | (b2 & ~b1));

    // A == 1: exactly one background-to-foreground step around the ring.
    const Word steps[8] = {~n0 & n1, ~n1 & n2, ~n2 & n3, ~n3 & n4,
                           ~n4 & n5, ~n5 & n6, ~n6 & n7, ~n7 & n0};
    Word any = steps[0];
    Word several{};
    for (int k = 1; k < 8; ++k) {
        several |= any & steps[k];
        any |= steps[k];
    }
    const Word oneRun = any & ~several;

    const Word notBlocked = kind == 1 ? ~(n2 & n4 & (n0 | n6)) : ~(n0 & n6 & (n2 | n4));
    return self & threeToFive & oneRun & notBlocked;
}

} // namespace skel
