#pragma once

#include <QByteArray>
#include <array>
#include <optional>
#include <utility>
#include <vector>

// What a picture says of its colours and in words, for an overlay drawn over its pixels to say
// again: an ICC profile, else PNG's sRGB, gamma and chromaticities; and its text chunks.
struct PictureMetadata {
    QByteArray iccName;
    QByteArray icc;
    int srgbIntent = -1; // none
    double gamma = 0;    // none
    // White point x, y, then red, green and blue.
    std::optional<std::array<double, 8>> chromaticities;
    std::vector<std::pair<QByteArray, QByteArray>> texts; // key, UTF-8 text
};
