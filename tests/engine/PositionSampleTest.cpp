#include "PositionSample.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <numeric>
#include <vector>

namespace skel::testing {
namespace {

// Sequences across the halvings, given in runs of every length up to a few bounds: the value
// found for a position is never after it and is within 2 / kBound of the sequence before it.
TEST(PositionSample, FindsEveryPositionWithinItsBound) {
    constexpr std::size_t kBound = PositionSample::kBound;
    PositionSample sample;
    for (const std::size_t length : {std::size_t{1}, kBound - 1, kBound, kBound + 1, 2 * kBound + 1,
                                     std::size_t{5000}, std::size_t{100000}}) {
        std::vector<std::size_t> positions(length);
        std::iota(positions.begin(), positions.end(), 0);
        const auto value = [](std::size_t position) { return 3 * position + 7; };
        sample.clear();
        for (std::size_t given = 0, run = 0; given < length; given += run) {
            run = std::min(length - given, given % (3 * kBound) + 1);
            sample.add(positions.begin() + static_cast<std::ptrdiff_t>(given),
                       positions.begin() + static_cast<std::ptrdiff_t>(given + run), value);
        }
        for (const std::size_t position : positions) {
            const std::size_t found = (sample.at(position) - 7) / 3;
            ASSERT_LE(found, position) << length;
            ASSERT_TRUE(found == position || (position - found) * kBound < 2 * length)
                << position << " of " << length << " found at " << found;
        }
    }
}

// Cleared with an expected length, the sample keeps within 2 / kBound of the longer of that and
// the sequence, whether the sequence comes short of it or runs past it.
TEST(PositionSample, KeepsItsBoundAgainstTheExpectedLength) {
    constexpr std::size_t kBound = PositionSample::kBound;
    PositionSample sample;
    for (const std::size_t expected : {std::size_t{0}, std::size_t{100}, std::size_t{5000}})
        for (const std::size_t length : {std::size_t{1}, std::size_t{37}, std::size_t{2500},
                                         std::size_t{5000}, std::size_t{60000}}) {
            std::vector<std::size_t> positions(length);
            std::iota(positions.begin(), positions.end(), 0);
            sample.clear(expected);
            for (std::size_t given = 0, run = 0; given < length; given += run) {
                run = std::min(length - given, given % 97 + 1);
                sample.add(positions.begin() + static_cast<std::ptrdiff_t>(given),
                           positions.begin() + static_cast<std::ptrdiff_t>(given + run),
                           [](std::size_t position) { return position; });
            }
            const std::size_t span = std::max(length, expected);
            for (const std::size_t position : positions) {
                const std::size_t found = sample.at(position);
                ASSERT_LE(found, position) << length << " expecting " << expected;
                ASSERT_TRUE(found == position || (position - found) * kBound < 2 * span)
                    << position << " of " << length << " expecting " << expected << " found at "
                    << found;
            }
        }
}

} // namespace
} // namespace skel::testing
