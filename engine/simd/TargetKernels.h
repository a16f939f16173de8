#pragma once

#include "PassKernels.h"

namespace skel {

// One table for every target built; each lives in a file compiled for its target alone.
extern const PassKernels kBaselineKernels;
#if defined(SKEL_X86_KERNELS)
extern const PassKernels kAvx2Kernels;
extern const PassKernels kAvx512Kernels;
#endif

} // namespace skel
