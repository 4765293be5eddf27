// Start timecodes: labels with drop-frame counting, parsing, rate texts and
// rate fractions, and values near the ends of 64 bits.
#include "dravkit/ui/media_timecode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using namespace dravkit::ui;

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();

MediaTimecode at(int64_t start, int32_t base, int32_t num, int32_t den, bool drop) {
    MediaTimecode tc;
    tc.valid = true;
    tc.start = start;
    tc.base = base;
    tc.rateNum = num;
    tc.rateDen = den;
    tc.dropFrame = drop;
    return tc;
}

TEST(MediaTimecode, Labels) {
    struct Case {
        int64_t frames;
        int32_t base;
        bool drop;
        const char* label;
    } cases[] = {
        {1799, 30, true, "00:00:59;29"},
        {1800, 30, true, "00:01:00;02"},
        {17982, 30, true, "00:10:00;00"},
        {107892, 30, true, "01:00:00;00"},
        {2589407, 30, true, "23:59:59;29"},
        {2589408, 30, true, "00:00:00;00"},  // 24 hours wrap
        {3600, 60, true, "00:01:00;04"},     // 60 drops four labels a minute
        {1800, 24, true, "00:01:15:00"},     // the flag means nothing at 24
        {-5, 25, false, "00:00:00:00"},
        {2160000, 25, false, "00:00:00:00"},
        {90000, 25, false, "01:00:00:00"},
        {10, 0, false, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(formatMediaTimecode(c.frames, c.base, c.drop), c.label) << c.frames << " at " << c.base;
}

TEST(MediaTimecode, Parses) {
    struct Case {
        const char* text;
        int32_t base;
        bool drop;
        bool ok;
        int64_t frames;
    } cases[] = {
        {"00:01:00;02", 30, true, true, 1800},
        {"00:10:00;00", 30, true, true, 17982},
        {"00:01:00;00", 30, true, true, 1798},  // a skipped label is not refused
        {"01:00:00:00", 25, false, true, 90000},
        {"1:2:3:4", 25, false, true, 93079},
        {"100:00:00:00", 25, false, true, 9000000},
        {"01.00.00,00", 25, false, true, 90000},
        {"00:00:00:25", 25, false, false, 0},
        {"00:60:00:00", 25, false, false, 0},
        {"1234567890:00:00:00", 25, false, false, 0},
        {"00:00:00", 25, false, false, 0},
        {"00:00:00:00 ", 25, false, false, 0},
        {"-1:00:00:00", 25, false, false, 0},
        {"00::00:00:00", 25, false, false, 0},
        {"00:00:00:00", 0, false, false, 0},
        // Nine-digit hours at a huge base do not fit 64 bits.
        {"999999999:59:59:00", 2000000000, false, false, 0},
    };
    for (const Case& c : cases) {
        int64_t frames = -7;
        EXPECT_EQ(parseMediaTimecode(c.text, c.base, c.drop, frames), c.ok) << c.text;
        if (c.ok) EXPECT_EQ(frames, c.frames) << c.text;
    }
    // Every label of a drop-frame day reads back as its frame.
    for (int64_t f = 0; f < 2589408; f += 997) {
        int64_t back = -1;
        ASSERT_TRUE(parseMediaTimecode(formatMediaTimecode(f, 30, true), 30, true, back));
        ASSERT_EQ(back, f);
    }
}

TEST(MediaTimecode, RateTexts) {
    EXPECT_EQ(at(0, 30, 30000, 1001, true).rateText(), "29.97 fps, drop-frame");
    EXPECT_EQ(at(0, 25, 25, 1, false).rateText(), "25 fps");
    EXPECT_EQ(at(0, 24, 24000, 1001, false).rateText(), "23.976 fps");
    EXPECT_EQ(at(0, 1, 1, 3, false).rateText(), "0.333 fps");
    EXPECT_EQ(at(0, 25, 0, 1, false).rateText(), "");
}

TEST(MediaTimecode, RationalRates) {
    struct Case {
        int64_t num, den;
        int32_t rateNum, rateDen;
    } cases[] = {
        {30000, 1001, 30000, 1001}, {2997, 100, 30000, 1001}, {90000, 3003, 30000, 1001},
        {24000, 1001, 24000, 1001}, {50, 2, 25, 1},           {600, 20, 30, 1},
        {1000, 33, 1000, 33},       {2398, 100, 1199, 50},
    };
    for (const Case& c : cases) {
        int32_t n = -1, d = -1;
        rationalFrameRate(c.num, c.den, n, d);
        EXPECT_EQ(n, c.rateNum) << c.num << "/" << c.den;
        EXPECT_EQ(d, c.rateDen) << c.num << "/" << c.den;
    }
    // Nothing to reduce, or a fraction beyond 32 bits: the outputs stay.
    for (auto [num, den] : {std::pair<int64_t, int64_t>{0, 1}, {25, 0}, {-25, 1}, {(int64_t(1) << 40) + 1, 1}}) {
        int32_t n = 7, d = 9;
        rationalFrameRate(num, den, n, d);
        EXPECT_EQ(n, 7);
        EXPECT_EQ(d, 9);
    }
}

TEST(MediaTimecode, TimesAndOtherRates) {
    const MediaTimecode ntsc = at(0, 30, 30000, 1001, true);
    EXPECT_EQ(ntsc.textAt(1.0), "00:00:00;29");
    EXPECT_EQ(ntsc.textAt(-3), "00:00:00;00");
    EXPECT_EQ(ntsc.textAt(std::nan("")), "00:00:00;00");
    EXPECT_EQ(ntsc.frameAt(25, 25, 1), 29);
    EXPECT_EQ(ntsc.frameAt(-4, 25, 1), 0);
    EXPECT_EQ(at(100, 25, 25, 1, false).text(), "00:00:04:00");

    int64_t value = -1, scale = -1;
    at(1800, 30, 30000, 1001, true).startAsTime(value, scale);
    EXPECT_EQ(value, 1800 * 1001);
    EXPECT_EQ(scale, 30000);

    const MediaTimecode none;
    EXPECT_EQ(none.text(), "");
    EXPECT_EQ(none.textAt(5), "");
    EXPECT_EQ(none.rateText(), "");
    EXPECT_EQ(none.frameAt(12, 25, 1), 12);
    none.startAsTime(value, scale);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(scale, 0);
}

// Counts from files reach the ends of 64 bits: nothing overflows, results
// saturate, labels stay labels.
TEST(MediaTimecode, HugeCountsSaturate) {
    const MediaTimecode far = at(kMax - 10, 30, 30000, 1001, true);
    EXPECT_EQ(far.frameAt(kMax, 1, 1000000), kMax);
    EXPECT_EQ(far.frameAt(100, 25, 1), kMax);
    EXPECT_EQ(at(kMax - 10, 25, 0, 1, false).frameAt(100, 25, 1), kMax);
    EXPECT_EQ(far.textAt(1e300).size(), 11u);
    EXPECT_EQ(formatMediaTimecode(kMax, 30, true).size(), 11u);
    EXPECT_EQ(formatMediaTimecode(kMax, 60, true).size(), 11u);
    int64_t value = 0, scale = 0;
    far.startAsTime(value, scale);
    EXPECT_EQ(value, kMax);
}

}  // namespace
