#include "LineFilesModule.h"

// The module's one exported symbol; --exclude-libs keeps the rest inside.
extern "C" Q_DECL_EXPORT const LineFilesEntry skeletonize_lines = {&WriteLinesFile};
