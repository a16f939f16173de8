#pragma once

#include <string_view>
#include <vector>

namespace skel {

// The instruction sets the engine's kernels are built for. Baseline runs on any processor the
// build targets; the wider ones only where the processor has them.
enum class VectorTarget { Baseline, Avx2, Avx512 };

// "baseline", "avx2" or "avx512".
std::string_view NameOf(VectorTarget target);

// The targets this processor runs, narrowest first; Baseline always.
std::vector<VectorTarget> AvailableVectorTargets();

// The target the kernels run on: the one the environment variable SKELETONIZER_TARGET names,
// else the widest available. Throws std::invalid_argument when the variable names no target or
// one this processor lacks, rather than running slower or faster than asked unnoticed.
VectorTarget ActiveVectorTarget();

// Runs the kernels on target from now on, whatever the environment says, so that tests and
// benchmarks compare every target in one process. Throws std::invalid_argument for a target
// this processor lacks.
void UseVectorTarget(VectorTarget target);

} // namespace skel
