#pragma once

#include <string>

// What the converters need of a metafile's header: its size in screen pixels
// and, for a Windows metafile, the logical area that size covers and the
// logical units per inch of its placeable header (0 without one).
struct MetafilePlacement {
    int width = 0;
    int height = 0;
    int frameLeft = 0;
    int frameTop = 0;
    int frameWidth = 0;
    int frameHeight = 0;
    int unitsPerInch = 0;
};

// SVG drawings of metafiles for display, empty when the converter gives up.
// No Qt: they run in the decoder process, which loads as little as it can.
std::string EnhancedMetafileToSvg(std::string emf, const MetafilePlacement& placement);
std::string WindowsMetafileToSvg(std::string wmf, const MetafilePlacement& placement);
