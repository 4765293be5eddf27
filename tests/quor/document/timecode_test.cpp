#include "quor/document/timecode.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace {

struct FormatCase {
    std::int64_t frames, num, den;
    const char* text;
};

TEST(Timecode, Format) {
    const FormatCase cases[] = {
        {0, 25, 1, "00:00:00:00"},
        {25, 25, 1, "00:00:01:00"},
        {-26, 25, 1, "-00:00:01:01"},
        {90000, 25, 1, "01:00:00:00"},
        {9000000, 25, 1, "100:00:00:00"},
        {1800, 30000, 1001, "00:01:00:00"},  // non-drop-frame: base 30
        {61, 0, 0, "00:01:01:00"},           // base 1
        {13, 25, 2, "00:00:01:00"},          // 12.5 fps shown with base 13
        {3, -50, 1, "00:00:03:00"},          // never below 1
        {std::numeric_limits<std::int64_t>::min(), 1, 1, "-2562047788015215:30:08:00"},
        {std::numeric_limits<std::int64_t>::max(), 1, 1, "2562047788015215:30:07:00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(quor::formatTimecode(c.frames, c.num, c.den), c.text)
            << c.frames << " at " << c.num << "/" << c.den;
}

TEST(Timecode, BasesDifferOnlyAtHalves) {
    struct { std::int64_t num, den, show, type; } cases[] = {
        {25, 1, 25, 25},      {24000, 1001, 24, 24}, {30000, 1001, 30, 30},
        {60000, 1001, 60, 60}, {25, 2, 13, 12},       {27, 2, 14, 14},
        {0, 0, 1, 25},        {30, 0, 30, 25},       {1, 4, 1, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(quor::timecodeShowBase(c.num, c.den), c.show) << c.num << "/" << c.den;
        EXPECT_EQ(quor::timecodeTypeBase(c.num, c.den), c.type) << c.num << "/" << c.den;
    }
}

TEST(Timecode, ParseAccepts) {
    struct { const char* text; std::int64_t out; } cases[] = {
        {"00:00:01:00", 25},   {"1:00", 25},        {"01;12", 37},
        {"0:1:0", 25},         {"00 : 00 : 02 : 00", 50},
        {"100", 25},           {"1234", 334},       {"5", 5},
        {"12345678", 1132478}, {"+10", 110},        {"-10", 90},
        {"00:00:00:99", 99},   {"0:0:61:0", 1525},  {"+ 7", 107},
        {"1:2;3", 1553},       {"+-5", 95},
    };
    for (const auto& c : cases) {
        std::int64_t out = -1;
        EXPECT_TRUE(quor::parseTimecodeText(c.text, 25, 1, 100, out)) << c.text;
        EXPECT_EQ(out, c.out) << c.text;
    }
}

TEST(Timecode, ParseRefusesAndLeavesOut) {
    const char* cases[] = {
        "", "   ", "123456789", "1:2:3:4:5", "1::2", "12:", "1.5", "1h", "+", "-",
        "+00:00:01:00", "-00:00:01:00", "+5x", "1:\t2", "99999999999999999999:00",
        "+99999999999999999999", "-1:00",
    };
    for (const char* text : cases) {
        std::int64_t out = 42;
        EXPECT_FALSE(quor::parseTimecodeText(text, 25, 1, 100, out)) << '"' << text << '"';
        EXPECT_EQ(out, 42) << text;
    }
}

TEST(Timecode, TypedAtHalfRateUsesEvenBase) {
    // 12.5 fps: typed seconds count 12 frames while shown ones count 13.
    std::int64_t out = 0;
    ASSERT_TRUE(quor::parseTimecodeText("00:00:01:00", 25, 2, 0, out));
    EXPECT_EQ(out, 12);
    EXPECT_EQ(quor::formatTimecode(12, 25, 2), "00:00:00:12");
    ASSERT_TRUE(quor::parseTimecodeText("1:00", 0, 0, 0, out));
    EXPECT_EQ(out, 25);
}

TEST(Timecode, RelativeEntryRefusesOverflow) {
    std::int64_t out = 7;
    EXPECT_FALSE(quor::parseTimecodeText("+1", 25, 1, std::numeric_limits<std::int64_t>::max(), out));
    EXPECT_FALSE(quor::parseTimecodeText("-1", 25, 1, std::numeric_limits<std::int64_t>::min(), out));
    EXPECT_EQ(out, 7);
}

}  // namespace
