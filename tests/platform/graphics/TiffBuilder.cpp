/*
 * Turns page descriptions into the bytes of one TIFF by driving libtiff over a temporary file. For
 * each page the tags go in first, since libtiff lays out the samples by them; then come the
 * samples, as tiles or as scanlines, and last the directory that ends the page. The steps are
 * chained with &&, so the first refusal skips all later ones and the result is empty.
 */
#include "TiffBuilder.h"

#include <QTemporaryFile>
#include <algorithm>
#include <tiffio.h>

namespace {

// Rounds up to whole bytes: 10 pixels of one 1-bit sample take (10 + 7) / 8 = 2. The width is
// widened first so that the product is not computed in int.
qsizetype RowBytes(const TiffPage& page) {
    return (qsizetype(page.width) * page.samplesPerPixel * page.bitsPerSample + 7) / 8;
}

bool SetTags(TIFF* tiff, const TiffPage& page) {
    bool set = TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, page.width) &&
               TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, page.height) &&
               TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, page.photometric) &&
               TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, page.bitsPerSample) &&
               TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, page.samplesPerPixel) &&
               TIFFSetField(tiff, TIFFTAG_SAMPLEFORMAT, page.sampleFormat) &&
               TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) &&
               TIFFSetField(tiff, TIFFTAG_COMPRESSION, page.compression) &&
               TIFFSetField(tiff, TIFFTAG_ORIENTATION, page.orientation);
    // libtiff knows this tag only once a codec that has predictors is chosen, so it has to follow
    // the compression tag.
    if (page.predictor != PREDICTOR_NONE)
        set = set && TIFFSetField(tiff, TIFFTAG_PREDICTOR, page.predictor);
    if (page.extraSample >= 0) {
        // The tag is passed as a count and a pointer to 16-bit values, so the int needs a variable
        // of that exact type.
        const auto extra = static_cast<std::uint16_t>(page.extraSample);
        set = set && TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, &extra);
    }
    if (!page.colormap.empty()) {
        std::vector<std::uint16_t> map = page.colormap;
        // libtiff wants three pointers, one for each colour. With 8-bit samples the map has 768
        // values, so green starts at 256 and blue at 512.
        const std::size_t entries = map.size() / 3;
        set = set && TIFFSetField(tiff, TIFFTAG_COLORMAP, map.data(), map.data() + entries,
                                  map.data() + 2 * entries);
    }
    if (!page.iccProfile.isEmpty())
        set = set && TIFFSetField(tiff, TIFFTAG_ICCPROFILE,
                                  static_cast<std::uint32_t>(page.iccProfile.size()),
                                  page.iccProfile.constData());
    if (page.xResolution > 0)
        set = set && TIFFSetField(tiff, TIFFTAG_XRESOLUTION, page.xResolution) &&
              TIFFSetField(tiff, TIFFTAG_YRESOLUTION, page.yResolution) &&
              TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, page.resolutionUnit);
    if (!page.description.isEmpty())
        set = set && TIFFSetField(tiff, TIFFTAG_IMAGEDESCRIPTION, page.description.constData());
    if (page.tileSide > 0)
        return set && TIFFSetField(tiff, TIFFTAG_TILEWIDTH, page.tileSide) &&
               TIFFSetField(tiff, TIFFTAG_TILELENGTH, page.tileSide);
    // The default strip size is worked out from the tags already set, so this comes last.
    return set &&
           TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP,
                        page.rowsPerStrip > 0 ? page.rowsPerStrip : TIFFDefaultStripSize(tiff, 0));
}

bool WriteStrips(TIFF* tiff, const TiffPage& page) {
    QByteArray row(RowBytes(page), '\0');
    for (int y = 0; y < page.height; ++y) {
        // libtiff takes a buffer it may change, so each row is copied out of the const samples,
        // which must hold height rows of this size.
        std::copy_n(page.samples.constData() + y * row.size(), row.size(), row.data());
        if (TIFFWriteScanline(tiff, row.data(), static_cast<std::uint32_t>(y), 0) != 1)
            return false;
    }
    return true;
}

// Tiles past the picture's edge are padded with zeros.
bool WriteTiles(TIFF* tiff, const TiffPage& page) {
    // Exact without rounding up, because the side is a multiple of 16: even 16 one-bit samples
    // fill 2 bytes.
    const qsizetype tileRowBytes =
        qsizetype(page.tileSide) * page.samplesPerPixel * page.bitsPerSample / 8;
    const qsizetype rowBytes = RowBytes(page);
    for (int y0 = 0; y0 < page.height; y0 += page.tileSide)
        for (int x0 = 0; x0 < page.width; x0 += page.tileSide) {
            QByteArray tile(tileRowBytes * page.tileSide, '\0');
            const qsizetype from = x0 / page.tileSide * tileRowBytes;
            // In a grey 8-bit page 20 wide with tiles of 16, the second tile starts at byte 16 and
            // takes min(16, 20 - 16) = 4 bytes a row.
            const qsizetype bytes = std::min(tileRowBytes, rowBytes - from);
            for (int y = y0; y < std::min(page.height, y0 + page.tileSide); ++y)
                std::copy_n(page.samples.constData() + y * rowBytes + from, bytes,
                            tile.data() + (y - y0) * tileRowBytes);
            if (TIFFWriteTile(tiff, tile.data(), static_cast<std::uint32_t>(x0),
                              static_cast<std::uint32_t>(y0), 0, 0) < 0)
                return false;
        }
    return true;
}

} // namespace

// Written to a file: linking a page to the one before reads it back, which
// libtiff's output streams cannot.
QByteArray BuildTiff(const std::vector<TiffPage>& pages) {
    QTemporaryFile file;
    if (!file.open())
        return {};
    TIFF* tiff = TIFFOpen(QFile::encodeName(file.fileName()).constData(), "w");
    bool written = tiff != nullptr;
    for (const TiffPage& page : pages)
        written = written && SetTags(tiff, page) &&
                  (page.tileSide > 0 ? WriteTiles(tiff, page) : WriteStrips(tiff, page)) &&
                  TIFFWriteDirectory(tiff);
    // Closing flushes what libtiff still holds, so it must come before the file is read, and it
    // frees the handle after a failure too.
    if (tiff)
        TIFFClose(tiff);
    // libtiff wrote through a handle of its own, so this one still stands at the start and reads
    // the whole file.
    return written ? file.readAll() : QByteArray();
}
