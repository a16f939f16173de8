#include "ShareBalance.h"

#include <gtest/gtest.h>
#include <vector>

namespace skel::testing {
namespace {

// Runs jobs on threads of the given speeds, each share taking its part of the work divided by
// its thread's speed, and returns the parts of the last job.
std::vector<double> PartsAfter(ShareBalance& balance, const std::vector<double>& speeds, int jobs) {
    const std::size_t m = speeds.size();
    std::vector<double> seconds(m);
    std::vector<double> parts(m);
    for (int job = 0; job < jobs; ++job) {
        for (std::size_t k = 0; k < m; ++k) {
            parts[k] = balance.before(k + 1, m) - balance.before(k, m);
            seconds[k] = parts[k] / speeds[k];
        }
        balance.learn(seconds.data(), m);
    }
    return parts;
}

TEST(ShareBalance, CutsEquallyUntilTold) {
    const ShareBalance balance(3);
    EXPECT_DOUBLE_EQ(balance.before(0, 3), 0.0);
    EXPECT_DOUBLE_EQ(balance.before(1, 3), 1.0 / 3);
    EXPECT_DOUBLE_EQ(balance.before(2, 3), 2.0 / 3);
    EXPECT_DOUBLE_EQ(balance.before(3, 3), 1.0);
    EXPECT_DOUBLE_EQ(balance.before(1, 2), 0.5);
}

// Shares settle in proportion to speed, within a few tens of jobs, and so finish together.
TEST(ShareBalance, FollowsTheSpeedOfEachThread) {
    struct Case {
        std::vector<double> speeds;
    };
    for (const Case& c :
         {Case{{1.0, 1.0}}, Case{{1.0, 0.6}}, Case{{0.5, 1.0, 2.0}}, Case{{3.0, 1.0, 1.0, 1.0}}}) {
        ShareBalance balance(c.speeds.size());
        const std::vector<double> parts = PartsAfter(balance, c.speeds, 40);
        double total = 0;
        for (const double speed : c.speeds)
            total += speed;
        for (std::size_t k = 0; k < c.speeds.size(); ++k)
            EXPECT_NEAR(parts[k], c.speeds[k] / total, 1e-3) << k;
    }
}

TEST(ShareBalance, FollowsAChangeOfSpeed) {
    ShareBalance balance(2);
    PartsAfter(balance, {1.0, 0.5}, 40);
    const std::vector<double> parts = PartsAfter(balance, {0.5, 1.0}, 40);
    EXPECT_NEAR(parts[0], 1.0 / 3, 1e-3);
}

// One job held up, say by a preempted thread, moves the cut by a bounded step, and no share is
// ever left too small to learn from.
TEST(ShareBalance, BoundsWhatOneOutlierDoes) {
    ShareBalance balance(2);
    const double seconds[] = {0.5, 1000.0};
    balance.learn(seconds, 2);
    EXPECT_GT(balance.before(1, 2), 0.55);
    EXPECT_LT(balance.before(1, 2), 0.65);
    // However long one thread lags.
    for (int job = 0; job < 100000; ++job)
        balance.learn(seconds, 2);
    EXPECT_NEAR(balance.before(1, 2), 8.0 / 9, 1e-9);
    const std::vector<double> parts = PartsAfter(balance, {1.0, 1.0}, 40);
    EXPECT_NEAR(parts[1], 0.5, 1e-3);
}

TEST(ShareBalance, IgnoresJobsWithoutATime) {
    ShareBalance balance(2);
    const double seconds[] = {0.0, 1.0};
    balance.learn(seconds, 2);
    EXPECT_DOUBLE_EQ(balance.before(1, 2), 0.5);
}

} // namespace
} // namespace skel::testing
