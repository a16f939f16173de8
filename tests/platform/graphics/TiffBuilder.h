#pragma once

#include <QByteArray>
#include <cstdint>
#include <vector>

// One page of a TIFF written by libtiff for the tests: the tags that tell
// readers apart, and the samples row after row.
struct TiffPage {
    int width = 0;
    int height = 0;
    int photometric = 1; // PHOTOMETRIC_MINISBLACK
    int bitsPerSample = 8;
    int samplesPerPixel = 1;
    int sampleFormat = 1; // SAMPLEFORMAT_UINT
    int compression = 1;  // COMPRESSION_NONE
    int predictor = 1;    // PREDICTOR_NONE
    // Strips of this many rows (0: libtiff's default), unless tiled.
    int rowsPerStrip = 0;
    // Square tiles of this side, a multiple of 16; 0 for strips.
    int tileSide = 0;
    // EXTRASAMPLE_* of the last sample, or -1 for none.
    int extraSample = -1;
    int orientation = 1; // ORIENTATION_TOPLEFT
    // Red, green then blue, 1 << bitsPerSample entries each, for palettes.
    std::vector<std::uint16_t> colormap;
    QByteArray iccProfile;
    // Resolution tags, written where above 0 (ResolutionUnit with them), and ImageDescription,
    // where not empty.
    float xResolution = 0;
    float yResolution = 0;
    int resolutionUnit = 2; // RESUNIT_INCH
    QByteArray description;
    // Rows of ceil(width * samplesPerPixel * bitsPerSample / 8) bytes, 16-bit
    // samples in the machine's order.
    QByteArray samples;
};

// The pages as one TIFF file, in the machine's byte order; empty if libtiff
// refused them.
QByteArray BuildTiff(const std::vector<TiffPage>& pages);
