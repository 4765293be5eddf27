#include "dravkit/prores/idct.h"

#include <gtest/gtest.h>

#include <random>

using namespace dravkit::prores;

// The 32-bit lanes are taken only where they give the 64-bit sums' result:
// blocks of large coefficients, near and past the limit, reconstruct the same
// whichever path the bound selects.
TEST(ProResTransform, NarrowAndWidePathsAgree) {
    std::mt19937 random(3);
    for (int bits : {10, 12}) {
        const int low = 1 << (bits - 8), high = (1 << bits) - low - 1;
        for (int trial = 0; trial < 4000; ++trial) {
            int32_t block[64] = {};
            int magnitude = 1 << (trial % 16);
            std::uniform_int_distribution<int> value(-magnitude, magnitude), position(1, 63);
            block[0] = std::uniform_int_distribution<int>(-16384, 16384)(random);
            uint8_t rows = 0;
            uint32_t bound = 0;
            for (int n = trial % 20; n > 0; --n) {
                int at = position(random), v = value(random);
                block[at] = v;
                rows |= uint8_t(1 << (at >> 3));
                bound |= uint32_t(std::abs(v));
            }
            if (!rows) continue;
            uint16_t narrow[64], wide[64];
            inverseTransform(block, rows, bound, narrow, 8, bits, low, high);
            inverseTransform(block, rows, 1u << 30, wide, 8, bits, low, high);  // forces 64-bit sums
            ASSERT_EQ(std::vector<uint16_t>(narrow, narrow + 64), std::vector<uint16_t>(wide, wide + 64))
                << bits << " bits, trial " << trial;
        }
    }
}

// A block with only a DC fills with the closed form: about F0 / 8 + 2048 at
// 12 bits, a quarter of that at 10.
TEST(ProResTransform, DcFill) {
    uint16_t out[64];
    fillDc(800, out, 8, 12, 16, 4079);
    EXPECT_EQ(out[0], 2148);
    EXPECT_EQ(out[63], 2148);
    fillDc(800, out, 8, 10, 4, 1019);
    EXPECT_EQ(out[27], 537);
    fillDc(-100000, out, 8, 10, 4, 1019);
    EXPECT_EQ(out[5], 4);
}
