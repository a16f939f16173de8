#pragma once

#include "BitGrid.h"
#include "PixelSurface.h"

#include <cstddef>
#include <cstdint>

namespace skel {

// A word with something selected: where it lies in the grid and its selected cells.
struct SelectedWord {
    std::size_t index;
    BitGrid::Word cells;
};

// What a pass selected among some words: how many words have something selected, and how many
// cells.
struct Selection {
    std::size_t words;
    std::int64_t cells;
};

// The loops that touch every word or pixel, built once for each vector target. Every target
// gives the same result; they differ only in how many words they take at once.
struct PassKernels {
    using Word = BitGrid::Word;

    // Writes the cells that a pass of the given kind (1 or 2) selects in the `count` words from
    // cells[first] on, consecutive words of one row, to selected[0] onwards, in a grid whose rows
    // are stride words apart. Returns how many cells it selected.
    std::int64_t (*selectRun)(const Word* cells, std::size_t first, std::size_t count,
                              std::size_t stride, int kind, Word* selected);
    // Evaluates the same way the words at the `count` indices, which may lie anywhere in the
    // grid, and writes those with something selected, in the order given, to selected[0]
    // onwards. Writing them all and moving on only past those with a selection needs no branch
    // per word, so what lies beyond them, up to selected[count - 1], is scratch.
    Selection (*selectAt)(const Word* cells, const std::size_t* indices, std::size_t count,
                          std::size_t stride, int kind, SelectedWord* selected);
    // Packs `width` pixels into the words of a row, exactly white (0xFFFFFF) as 1.
    void (*packRow)(const Rgb* pixels, int width, Word* row);
    // Sets `width` pixels to ink where the row's cell is 1, to paper elsewhere.
    void (*drawRow)(const Word* cells, int width, std::uint32_t ink, std::uint32_t paper,
                    std::uint32_t* pixels);
    // For the `count` words at the indices of a packed volume laid out as BitVolume lays it
    // out, rows and slices rowStride and sliceStride words apart: the border voxels of the
    // direction {dx, dy, dz} that need no search, and those a search of their neighbours decides.
    void (*borderCandidatesAt)(const Word* words, const std::size_t* indices, std::size_t count,
                               std::ptrdiff_t rowStride, std::ptrdiff_t sliceStride,
                               const int* direction, Word* attached, Word* unsettled);
};

// The kernels of ActiveVectorTarget().
const PassKernels& ActiveKernels();

} // namespace skel
