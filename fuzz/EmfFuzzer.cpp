#include "MetafileFuzzing.h"

// Windows metafiles have a target of their own.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (!StartsAsEnhancedMetafile(data, size))
        return -1;
    LoadAndPaintMetafile(data, size);
    return 0;
}
