#pragma once

#include "BitGrid.h"

#include <cstddef>

namespace skel {

// The analysis's loops over every word of a skeleton, built once for each vector target; every
// target gives the same words.
struct AnalysisKernels {
    using Word = BitGrid::Word;

    // Sorts the cells of the `count` words from cells[first] on, consecutive words of one row of
    // a grid whose rows are stride words apart, by their count of neighbours: those with one to
    // ends[0] onwards, with two to lines[0] onwards, with three or more to junctions[0] onwards.
    // Cells with none are in no list.
    void (*degreesRun)(const Word* cells, std::size_t first, std::size_t count, std::size_t stride,
                       Word* ends, Word* lines, Word* junctions);
};

// The kernels of ActiveVectorTarget().
const AnalysisKernels& ActiveAnalysisKernels();

extern const AnalysisKernels kBaselineAnalysisKernels;
#if defined(SKEL_X86_KERNELS)
extern const AnalysisKernels kAvx2AnalysisKernels;
extern const AnalysisKernels kAvx512AnalysisKernels;
#endif

} // namespace skel
