#include "Pictures.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <vector>

namespace skel::bench {
namespace {

constexpr Rgb kGrey = 0x808080;

// Whitens every pixel whose centre lies within radius of the segment a-b; returns how many
// pixels turned white.
long Stamp(testing::MemoryImage& image, double ax, double ay, double bx, double by, double radius) {
    const int left = std::max(0, static_cast<int>(std::floor(std::min(ax, bx) - radius)));
    const int right =
        std::min(image.width() - 1, static_cast<int>(std::ceil(std::max(ax, bx) + radius)));
    const int top = std::max(0, static_cast<int>(std::floor(std::min(ay, by) - radius)));
    const int bottom =
        std::min(image.height() - 1, static_cast<int>(std::ceil(std::max(ay, by) + radius)));
    const double dx = bx - ax, dy = by - ay;
    const double lengthSquared = std::max(dx * dx + dy * dy, 1e-9);
    long added = 0;
    for (int y = top; y <= bottom; ++y)
        for (int x = left; x <= right; ++x) {
            const double px = x + 0.5 - ax, py = y + 0.5 - ay;
            const double t = std::clamp((px * dx + py * dy) / lengthSquared, 0.0, 1.0);
            const double ex = px - t * dx, ey = py - t * dy;
            if (ex * ex + ey * ey <= radius * radius && image.at(x, y) != kWhite) {
                image.set(x, y, kWhite);
                ++added;
            }
        }
    return added;
}

std::uint32_t Hash(int x, int y) {
    std::uint32_t h =
        static_cast<std::uint32_t>(x) * 0x9E3779B1u ^ static_cast<std::uint32_t>(y) * 0x85EBCA77u;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    return h ^ (h >> 12);
}

} // namespace

void BlobRows::readRow(int y, Rgb* out) const {
    for (int cellX = 0; cellX < size_ / kCell; ++cellX) {
        const std::uint32_t h = Hash(cellX, y / kCell);
        const int radius = 20 + static_cast<int>(h % 90);
        const int centreX = cellX * kCell + kCell / 2 + static_cast<int>((h >> 8) % 21) - 10;
        const int centreY = y / kCell * kCell + kCell / 2 + static_cast<int>((h >> 16) % 21) - 10;
        const int dy = y - centreY;
        for (int x = cellX * kCell; x < (cellX + 1) * kCell; ++x) {
            const int dx = x - centreX;
            out[x] = dx * dx + dy * dy <= radius * radius ? kWhite : kBlack;
        }
    }
}

testing::MemoryImage DiscPicture(int size, int diameter) {
    testing::MemoryImage image(size, size, kGrey);
    const double centre = size / 2.0, radius = diameter / 2.0;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const double dx = x + 0.5 - centre, dy = y + 0.5 - centre;
            if (dx * dx + dy * dy <= radius * radius)
                image.set(x, y, kWhite);
        }
    return image;
}

testing::MemoryImage StrokesPicture(int size, double whiteShare) {
    testing::MemoryImage image(size, size, kGrey);
    std::mt19937 random(2024);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const long wanted = static_cast<long>(whiteShare * size * size);
    long white = 0;
    while (white < wanted) {
        double x = unit(random) * size, y = unit(random) * size;
        double heading = unit(random) * 2 * std::numbers::pi;
        const double radius = (3 + std::floor(unit(random) * 13)) / 2;
        for (int segment = 0, segments = 10 + static_cast<int>(unit(random) * 40);
             segment < segments && white < wanted; ++segment) {
            heading += (unit(random) - 0.5) * 0.8;
            const double length = 10 + unit(random) * 30;
            const double nx = x + length * std::cos(heading), ny = y + length * std::sin(heading);
            white += Stamp(image, x, y, nx, ny, radius);
            x = nx;
            y = ny;
        }
    }
    return image;
}

testing::MemoryImage SquarePicture(int size, int side) {
    testing::MemoryImage image(size, size, kGrey);
    const int first = (size - side) / 2;
    for (int y = first; y < first + side; ++y)
        for (int x = first; x < first + side; ++x)
            image.set(x, y, kWhite);
    return image;
}

testing::MemoryImage BlobsPicture(int size) {
    testing::MemoryImage image(size, size, kGrey);
    std::vector<Rgb> row(static_cast<std::size_t>(size));
    const BlobRows blobs(size);
    for (int y = 0; y < size; ++y) {
        blobs.readRow(y, row.data());
        for (int x = 0; x < size; ++x)
            image.set(x, y, row[static_cast<std::size_t>(x)]);
    }
    return image;
}

testing::MemoryImage NoisePicture(int size, double whiteShare) {
    testing::MemoryImage image(size, size, kGrey);
    std::mt19937 random(7);
    std::bernoulli_distribution isWhite(whiteShare);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            if (isWhite(random))
                image.set(x, y, kWhite);
    return image;
}

testing::MemoryImage TextPicture(int width, int height) {
    constexpr int kCellWidth = 14, kCellHeight = 24;
    testing::MemoryImage image(width, height, kBlack);
    std::mt19937 random(7);
    const auto pick = [&](int count) { return static_cast<int>(random() % count); };
    for (int top = 4; top + kCellHeight <= height; top += kCellHeight + 6)
        for (int left = 4; left + kCellWidth <= width; left += kCellWidth) {
            if (pick(7) == 0)
                continue; // a space between words
            // Two to four strokes between the points of a 3 x 5 lattice inside the cell.
            const auto point = [&](int& x, int& y) {
                x = left + 2 + 4 * pick(3);
                y = top + 2 + 4 * pick(5);
            };
            const double radius = pick(2) == 0 ? 1.0 : 1.5;
            for (int strokes = 2 + pick(3); strokes > 0; --strokes) {
                int ax, ay, bx, by;
                point(ax, ay);
                point(bx, by);
                Stamp(image, ax, ay, bx, by, radius);
            }
        }
    return image;
}

testing::MemoryImage NearWhitePicture(int size) {
    static constexpr Rgb kShades[] = {0xFEFFFF, 0xFFFEFF, 0xFFFFFE, 0xFEFEFE};
    testing::MemoryImage image(size, size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const std::uint32_t h = Hash(x, y);
            image.set(x, y, h % 100 == 0 ? kWhite : kShades[h % 4]);
        }
    return image;
}

} // namespace skel::bench
