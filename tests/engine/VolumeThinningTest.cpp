#include "VolumeThinning.h"

#include "BitVolume.h"
#include "PlainVolumeThinning.h"
#include "ThreadTeam.h"
#include "UsingTarget.h"
#include "VectorTarget.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace skel::testing {
namespace {

BitVolume Packed(const reference::Volume& plain) {
    BitVolume volume(plain.width, plain.height, plain.depth);
    for (int z = 0; z < plain.depth; ++z)
        for (int y = 0; y < plain.height; ++y)
            for (int x = 0; x < plain.width; ++x)
                volume.set(x, y, z, plain.at(x, y, z));
    return volume;
}

// Volumes of every kind the packed layout and the visits near changes could get wrong: widths
// around multiples of 64, shapes cut by every face, tubes one or two voxels thick, boxes and
// balls, sparse and dense noise.
class VolumeMaker {
public:
    explicit VolumeMaker(unsigned seed) : random_(seed) {}

    reference::Volume make(unsigned seed) {
        static constexpr int kWidths[] = {1, 2, 3, 63, 64, 65, 127, 128, 129};
        const int width = seed % 2 == 0 ? kWidths[seed / 2 % std::size(kWidths)] : uniform(1, 90);
        reference::Volume volume(width, uniform(1, 22), uniform(1, 22));
        switch (seed % 4) {
        case 0:
            noise(volume, uniform(20, 90));
            break;
        case 1:
            blobs(volume);
            break;
        case 2:
            tubes(volume);
            break;
        default:
            blobs(volume);
            tubes(volume);
            noise(volume, uniform(2, 10));
            break;
        }
        return volume;
    }

private:
    int uniform(int low, int high) { return std::uniform_int_distribution(low, high)(random_); }

    static void paint(reference::Volume& volume, int x, int y, int z, std::uint8_t value = 1) {
        if (x >= 0 && y >= 0 && z >= 0 && x < volume.width && y < volume.height && z < volume.depth)
            volume.voxels[volume.indexOf(x, y, z)] = value;
    }

    // Flips about the given percentage of voxels, so noise also cuts holes in earlier shapes.
    void noise(reference::Volume& volume, int percent) {
        for (int z = 0; z < volume.depth; ++z)
            for (int y = 0; y < volume.height; ++y)
                for (int x = 0; x < volume.width; ++x)
                    if (uniform(1, 100) <= percent)
                        paint(volume, x, y, z, volume.at(x, y, z) ? 0 : 1);
    }

    // Boxes and balls, some sticking out of the volume on any face.
    void blobs(reference::Volume& volume) {
        for (int count = uniform(1, 5); count > 0; --count) {
            const int x0 = uniform(-10, volume.width), y0 = uniform(-10, volume.height),
                      z0 = uniform(-10, volume.depth);
            const int w = uniform(1, 40), h = uniform(1, 25), d = uniform(1, 25);
            const bool ball = uniform(0, 1) == 1;
            for (int z = z0; z < z0 + d; ++z)
                for (int y = y0; y < y0 + h; ++y)
                    for (int x = x0; x < x0 + w; ++x) {
                        const double dx = (x - x0 + 0.5) / w - 0.5, dy = (y - y0 + 0.5) / h - 0.5,
                                     dz = (z - z0 + 0.5) / d - 0.5;
                        if (!ball || dx * dx + dy * dy + dz * dz <= 0.25)
                            paint(volume, x, y, z);
                    }
        }
    }

    // Random walks, one or two voxels thick, wandering through the faces.
    void tubes(reference::Volume& volume) {
        for (int count = uniform(1, 6); count > 0; --count) {
            int x = uniform(0, volume.width - 1), y = uniform(0, volume.height - 1),
                z = uniform(0, volume.depth - 1);
            const int thickness = uniform(1, 2);
            for (int step = uniform(5, 80); step > 0; --step) {
                for (int dz = 0; dz < thickness; ++dz)
                    for (int dy = 0; dy < thickness; ++dy)
                        for (int dx = 0; dx < thickness; ++dx)
                            paint(volume, x + dx, y + dy, z + dz);
                x += uniform(-1, 1);
                y += uniform(-1, 1);
                z += uniform(-1, 1);
            }
        }
    }

    std::mt19937 random_;
};

// Voxels listed as {x, y, z}, in a volume of the given size.
struct Example {
    std::array<int, 3> size;
    std::vector<std::array<int, 3>> shape;
    std::vector<std::array<int, 3>> skeleton;
};

std::vector<std::array<int, 3>> Box(int x0, int y0, int z0, int w, int h, int d) {
    std::vector<std::array<int, 3>> voxels;
    for (int z = z0; z < z0 + d; ++z)
        for (int y = y0; y < y0 + h; ++y)
            for (int x = x0; x < x0 + w; ++x)
                voxels.push_back({x, y, z});
    return voxels;
}

// Results of scikit-image's skeletonize_3d on the same volumes.
TEST(VolumeThinning, WorkedExamples) {
    const std::vector<std::pair<std::string, Example>> examples = {
        {"empty", {{4, 3, 2}, {}, {}}},
        {"single voxel", {{3, 3, 3}, {{1, 1, 1}}, {{1, 1, 1}}}},
        {"cube 3 keeps a line along z", {{5, 5, 5}, Box(1, 1, 1, 3, 3, 3), Box(2, 2, 1, 1, 1, 3)}},
        {"cube 4 vanishes", {{6, 6, 6}, Box(1, 1, 1, 4, 4, 4), {}}},
        {"bar along x loses its ends", {{9, 5, 5}, Box(1, 1, 1, 7, 3, 3), Box(2, 2, 2, 5, 1, 1)}},
        {"bar along z keeps its ends", {{5, 5, 9}, Box(1, 1, 1, 3, 3, 7), Box(2, 2, 1, 1, 1, 7)}},
        {"rod touching two faces", {{6, 1, 1}, Box(0, 0, 0, 6, 1, 1), Box(0, 0, 0, 6, 1, 1)}},
        {"one-slice volume thins in its plane",
         {{4, 4, 1}, Box(0, 0, 0, 4, 4, 1), Box(1, 2, 0, 2, 1, 1)}},
        {"the same square between empty slices vanishes", {{4, 4, 3}, Box(0, 0, 1, 4, 4, 1), {}}},
    };
    for (const auto& [name, example] : examples) {
        BitVolume volume(example.size[0], example.size[1], example.size[2]);
        BitVolume expected = volume;
        for (const auto& [x, y, z] : example.shape)
            volume.set(x, y, z, true);
        for (const auto& [x, y, z] : example.skeleton)
            expected.set(x, y, z, true);
        ThinVolume(volume, 1);
        EXPECT_TRUE(volume == expected) << name;
    }
}

class VolumeThinningAgainstPlain : public ::testing::TestWithParam<unsigned> {};

TEST_P(VolumeThinningAgainstPlain, SameVoxelsAndCounts) {
    const unsigned seed = GetParam();
    reference::Volume plain = VolumeMaker(seed).make(seed);
    BitVolume packed = Packed(plain);
    ThreadTeam team(1);
    const std::vector<std::int64_t> counts = ThinVolume(packed, team);
    EXPECT_EQ(counts, reference::ThinVolume(plain));
    EXPECT_TRUE(packed == Packed(plain))
        << plain.width << " x " << plain.height << " x " << plain.depth;
}

INSTANTIATE_TEST_SUITE_P(Seeds, VolumeThinningAgainstPlain, ::testing::Range(0u, 80u));

class VolumeThinningThreads : public ::testing::TestWithParam<int> {};

TEST_P(VolumeThinningThreads, SameAsOneThread) {
    for (unsigned seed = 100; seed < 112; ++seed) {
        reference::Volume plain = VolumeMaker(seed).make(seed);
        BitVolume alone = Packed(plain);
        BitVolume shared = alone;
        ThreadTeam one(1);
        ThreadTeam team(GetParam(), ThreadTeam::Sharing::Always);
        EXPECT_EQ(ThinVolume(shared, team), ThinVolume(alone, one)) << seed;
        EXPECT_TRUE(shared == alone) << seed;
    }
}

INSTANTIATE_TEST_SUITE_P(Teams, VolumeThinningThreads, ::testing::Values(2, 3, 8));

// Threads take bands of rows: bands of a row each, more threads than rows, and fewer planes than
// a band finds before it sweeps.
TEST(VolumeThinningThreads, FewRowsAndPlanes) {
    std::mt19937 random(7);
    for (int height = 1; height <= 5; ++height)
        for (int depth = 1; depth <= 4; ++depth) {
            reference::Volume plain(70, height, depth);
            for (std::uint8_t& voxel : plain.voxels)
                voxel = std::uniform_int_distribution(0, 99)(random) < 70 ? 1 : 0;
            BitVolume alone = Packed(plain);
            ThreadTeam one(1);
            const std::vector<std::int64_t> counts = ThinVolume(alone, one);
            for (const int threads : {2, 3, 4, 7}) {
                BitVolume shared = Packed(plain);
                ThreadTeam team(threads, ThreadTeam::Sharing::Always);
                EXPECT_EQ(ThinVolume(shared, team), counts)
                    << height << " rows, " << depth << " planes, " << threads << " threads";
                EXPECT_TRUE(shared == alone)
                    << height << " rows, " << depth << " planes, " << threads << " threads";
            }
        }
}

// Balls of many sizes, cut by the faces, pitted by noise: planes with thousands of candidate
// words, enough for the sweep to share them among threads as it would outside the tests.
reference::Volume LargeBlobs(unsigned seed) {
    std::mt19937 random(seed);
    const auto uniform = [&](int low, int high) {
        return std::uniform_int_distribution(low, high)(random);
    };
    reference::Volume volume(150, 70, 60);
    for (int ball = 0; ball < 60; ++ball) {
        const int cx = uniform(-5, 155), cy = uniform(-5, 75), cz = uniform(-5, 65);
        const int r = uniform(3, 14);
        for (int z = std::max(0, cz - r); z < std::min(volume.depth, cz + r + 1); ++z)
            for (int y = std::max(0, cy - r); y < std::min(volume.height, cy + r + 1); ++y)
                for (int x = std::max(0, cx - r); x < std::min(volume.width, cx + r + 1); ++x)
                    if ((x - cx) * (x - cx) + (y - cy) * (y - cy) + (z - cz) * (z - cz) <= r * r)
                        volume.voxels[volume.indexOf(x, y, z)] = 1;
    }
    for (std::uint8_t& voxel : volume.voxels)
        if (uniform(1, 100) <= 3)
            voxel ^= 1;
    return volume;
}

TEST(VolumeThinningLarge, SameOnEveryTeam) {
    for (unsigned seed = 300; seed < 303; ++seed) {
        const BitVolume original = Packed(LargeBlobs(seed));
        BitVolume alone = original;
        ThreadTeam one(1);
        const std::vector<std::int64_t> counts = ThinVolume(alone, one);
        for (const int threads : {2, 3, 8}) {
            BitVolume shared = original;
            ThreadTeam team(threads);
            EXPECT_EQ(ThinVolume(shared, team), counts) << seed << ", " << threads << " threads";
            EXPECT_TRUE(shared == alone) << seed << ", " << threads << " threads";
        }
    }
}

// Every target this processor runs finds the plain thinning's candidates, alone and shared.
class VolumeThinningTargets : public ::testing::TestWithParam<VectorTarget> {};

TEST_P(VolumeThinningTargets, SameVoxelsAsPlain) {
    const UsingTarget onTarget(GetParam());
    for (unsigned seed = 200; seed < 230; ++seed) {
        reference::Volume plain = VolumeMaker(seed).make(seed);
        BitVolume alone = Packed(plain);
        BitVolume shared = alone;
        ThreadTeam one(1);
        ThreadTeam two(2, ThreadTeam::Sharing::Always);
        const std::vector<std::int64_t> counts = reference::ThinVolume(plain);
        EXPECT_EQ(ThinVolume(alone, one), counts) << seed;
        EXPECT_EQ(ThinVolume(shared, two), counts) << seed;
        EXPECT_TRUE(alone == Packed(plain)) << seed;
        EXPECT_TRUE(shared == Packed(plain)) << seed;
    }
}

INSTANTIATE_TEST_SUITE_P(Kernels, VolumeThinningTargets,
                         ::testing::ValuesIn(AvailableVectorTargets()), TargetName);

} // namespace
} // namespace skel::testing
