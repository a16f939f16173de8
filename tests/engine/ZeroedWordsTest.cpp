#include "ZeroedWords.h"

#include <algorithm>
#include <cstddef>
#include <gtest/gtest.h>
#include <utility>

namespace {

using skel::ZeroedWords;

constexpr std::size_t kHugeWords = skel::kHugePageBytes / sizeof(ZeroedWords::Word);

// Blocks from a huge page up are mapped on their own, trimmed to their size; every word of
// them, the last one past the final whole huge page included, must be there and zero.
class ZeroedWordsSizes : public ::testing::TestWithParam<std::size_t> {};

TEST_P(ZeroedWordsSizes, StartZeroAndKeepEveryWordThroughCopyAndMove) {
    const std::size_t count = GetParam();
    ZeroedWords words(count);
    ASSERT_EQ(words.size(), count);
    EXPECT_TRUE(std::all_of(words.data(), words.data() + count, [](auto w) { return w == 0; }));

    words.data()[0] = 1;
    words.data()[count / 2] = 2;
    words.data()[count - 1] = 3;
    const ZeroedWords copy = words;
    EXPECT_EQ(copy, words);

    ZeroedWords moved = std::move(words);
    EXPECT_EQ(words.size(), 0u);
    EXPECT_EQ(moved, copy);
    EXPECT_EQ(moved.data()[count - 1], 3u);

    moved = ZeroedWords(1);
    EXPECT_EQ(moved.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(AroundAHugePage, ZeroedWordsSizes,
                         ::testing::Values(std::size_t{1}, kHugeWords - 1, kHugeWords,
                                           kHugeWords + 1, 2 * kHugeWords + 513));

} // namespace
