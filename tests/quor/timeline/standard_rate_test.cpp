// Frames per second as a broadcast rate or a whole number.

#include <gtest/gtest.h>

#include <limits>

#include "quor/timeline/standard_rate.h"

namespace {

TEST(StandardRate, BroadcastRatesWithinAHundredthElseRounded) {
    struct Case {
        double fps;
        std::int64_t num, den;
    } cases[] = {
        {23.98, 24000, 1001}, {23.976, 24000, 1001}, {23.96, 24, 1},  // no row within 0.01: rounded
        {29.965, 30000, 1001}, {59.94, 60000, 1001}, {25.009, 25, 1}, {48, 48, 1},
        {12.5, 13, 1},         {0, 0, 1},
        // No count can hold these: 0, the caller's default then.
        {std::numeric_limits<double>::quiet_NaN(), 0, 1}, {1e300, 0, 1},
    };
    for (const Case& c : cases) {
        std::int64_t num = -5, den = -5;
        quor::standardRate(c.fps, num, den);
        EXPECT_EQ(num, c.num) << c.fps;
        EXPECT_EQ(den, c.den) << c.fps;
    }
}

}  // namespace
