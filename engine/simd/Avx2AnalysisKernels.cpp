#include "DegreeLanes.h"

namespace skel {

const AnalysisKernels kAvx2AnalysisKernels{DegreesRun<32>};

} // namespace skel
