#include "DegreeLanes.h"

namespace skel {

const AnalysisKernels kAvx512AnalysisKernels{DegreesRun<64>};

} // namespace skel
