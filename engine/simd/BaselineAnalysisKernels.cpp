#include "DegreeLanes.h"

namespace skel {

const AnalysisKernels kBaselineAnalysisKernels{DegreesRun<16>};

} // namespace skel
