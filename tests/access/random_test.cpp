// The toolbox's random generator: deterministic per seed, uniform over its range.
#include "runtime/kits/toolbox.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {
std::vector<double> Draw(unsigned int seed, int count) {
    SetRandomSeed(seed);
    std::vector<double> values;
    for (int i = 0; i < count; ++i)
        values.push_back(Random(0, 1000));
    return values;
}
} // namespace

TEST(ToolboxRandom, TheSameSeedGivesTheSameSequenceAndOtherSeedsOthers) {
    for (unsigned int seed : {0u, 1u, 17u, 4294967295u}) {
        SCOPED_TRACE(seed);
        std::vector<double> first = Draw(seed, 200);
        Random(0, 1); // drawing in between does not matter once reseeded
        EXPECT_EQ(Draw(seed, 200), first);
    }
    EXPECT_NE(Draw(0, 200), Draw(1, 200));
    EXPECT_NE(Draw(41, 200), Draw(42, 200));
}

TEST(ToolboxRandom, DrawsCoverTheRangeEvenlyAndStayInside) {
    SetRandomSeed(12345);
    std::array<int, 19> lengths{};
    std::array<int, 128> codes{};
    const int draws = 95000;
    for (int i = 0; i < draws; ++i) {
        double length = Random(0, 19);
        double code = Random(33, 126);
        ASSERT_GE(length, 0.0);
        ASSERT_LE(length, 19.0);
        ASSERT_GE(code, 33.0);
        ASSERT_LE(code, 126.0);
        if (static_cast<int>(length) < 19)
            ++lengths[static_cast<std::size_t>(length)];
        ++codes[static_cast<std::size_t>(code)];
    }
    // Each truncated value expects draws / 19 (5000) and draws / 93 (about 1021); the margins are
    // wide enough never to fail by chance and narrow enough to catch a skewed generator.
    for (int n : lengths) {
        EXPECT_GT(n, 4500);
        EXPECT_LT(n, 5500);
    }
    for (int c = 33; c < 126; ++c) {
        EXPECT_GT(codes[static_cast<std::size_t>(c)], 850) << c;
        EXPECT_LT(codes[static_cast<std::size_t>(c)], 1200) << c;
    }
    EXPECT_EQ(Random(5, 5), 5.0);
    EXPECT_EQ(Random(7, 3), 7.0);
}
