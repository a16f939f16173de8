#include "AnalysisKernels.h"

#include "VectorTarget.h"

namespace skel {

const AnalysisKernels& ActiveAnalysisKernels() {
#if defined(SKEL_X86_KERNELS)
    switch (ActiveVectorTarget()) {
    case VectorTarget::Avx512:
        return kAvx512AnalysisKernels;
    case VectorTarget::Avx2:
        return kAvx2AnalysisKernels;
    case VectorTarget::Baseline:
        break;
    }
#endif
    return kBaselineAnalysisKernels;
}

} // namespace skel
