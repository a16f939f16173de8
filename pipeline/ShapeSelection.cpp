#include "ShapeSelection.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

namespace {

using Word = skel::BitGrid::Word;
constexpr int Bits = skel::BitGrid::kBitsPerWord;

bool Transparent(QRgb pixel, bool hasAlpha) {
    return hasAlpha && qAlpha(pixel) == 0;
}

// The cells of up to 64 pixels, 1 where exactly white: a byte a pixel first, in a loop the
// compiler makes vector-wide, then eight bytes of 0 or 1 at a time gathered into their bits
// by one multiplication (each byte lands alone in the top byte).
Word WhiteCells(const QRgb* pixels, int count) {
    static_assert(std::endian::native == std::endian::little);
    alignas(8) unsigned char white[Bits] = {};
    for (int i = 0; i < count; ++i)
        white[i] = (pixels[i] & 0xFFFFFFu) == 0xFFFFFFu;
    Word bits = 0;
    for (int i = 0; i < Bits; i += 8) {
        std::uint64_t eight;
        std::memcpy(&eight, white + i, 8);
        bits |= Word{(eight * 0x0102040810204080u) >> 56} << i;
    }
    return bits;
}

} // namespace

void AddToGreyHistogram(const QRgb* pixels, int width, bool hasAlpha, GreyHistogram& histogram) {
    for (int x = 0; x < width; ++x)
        if (!Transparent(pixels[x], hasAlpha))
            ++histogram[qGray(pixels[x])];
}

int OtsuThreshold(const GreyHistogram& histogram) {
    double total = 0, weightedTotal = 0;
    for (int grey = 0; grey < 256; ++grey) {
        total += static_cast<double>(histogram[grey]);
        weightedTotal += static_cast<double>(histogram[grey]) * grey;
    }
    // The split maximising the variance between the two classes; ties keep
    // the lowest, so a picture of two greys splits right above the darker.
    double below = 0, weightedBelow = 0, bestVariance = -1;
    int best = 0;
    for (int grey = 0; grey < 255; ++grey) {
        below += static_cast<double>(histogram[grey]);
        weightedBelow += static_cast<double>(histogram[grey]) * grey;
        const double above = total - below;
        if (below == 0 || above == 0)
            continue;
        const double meanDifference =
            weightedBelow / below - (weightedTotal - weightedBelow) / above;
        const double variance = below * above * meanDifference * meanDifference;
        if (variance > bestVariance) {
            bestVariance = variance;
            best = grey;
        }
    }
    return best + 1;
}

RowSelection::RowSelection(const ShapeSelection& selection, int threshold, bool hasAlpha)
    : hasAlpha_(hasAlpha), exactWhite_(threshold == 255 && !selection.invert && !hasAlpha),
      invertedWhite_(threshold == 255 && selection.invert && !selection.otsu) {
    for (int grey = 0; grey < 256; ++grey)
        isShape_[grey] = (grey >= threshold) != selection.invert;
}

qint64 RowSelection::Select(const QRgb* pixels, int width, Word* cells, GreyCensus& census) const {
    qint64 shapes = 0;
    qint64 faint = 0;
    for (int x0 = 0; x0 < width; x0 += Bits) {
        const int count = std::min(Bits, width - x0);
        const QRgb* word = pixels + x0;
        Word bits = 0;
        if (exactWhite_) {
            bits = WhiteCells(word, count);
        } else {
            for (int i = 0; i < count; ++i) {
                const int grey = qGray(word[i]);
                const bool shape = isShape_[grey] && !Transparent(word[i], hasAlpha_);
                bits |= Word{shape} << i;
                faint += shape && grey >= 128;
            }
        }
        cells[x0 / Bits] = bits;
        shapes += std::popcount(bits);
    }
    if (exactWhite_) {
        // Counted apart, in a loop the compiler makes vector-wide (a row's count fits 32
        // bits, which keeps the vectors full); white pixels are bright too.
        int bright = 0;
        for (int x = 0; x < width; ++x)
            bright += (pixels[x] & 0x808080u) == 0x808080u;
        census.faint += bright - shapes;
        census.clear += shapes;
    } else if (invertedWhite_) {
        // The other shape pixels are the dark ones.
        census.faint += faint;
        census.clear += shapes - faint;
    }
    return shapes;
}
