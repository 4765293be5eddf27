#include "quor/anim/utf8.h"

#include <gtest/gtest.h>

namespace {

using Points = std::vector<std::uint32_t>;

TEST(Utf8, Decoding) {
    struct Case {
        std::string bytes;
        Points points;
    } cases[] = {
        {"", {}},
        {"A\xC3\xA9", {0x41, 0xE9}},
        {"\xF0\x9F\x8E\xAC", {0x1F3AC}},
        {"\xE2\x82", {0xFFFD, 0xFFFD}},                 // cut off at the end
        {"\xC3\x41", {0xFFFD, 0x41}},                   // the second byte is read again
        {"\xED\xA0\x80", {0xFFFD, 0xFFFD, 0xFFFD}},     // an encoded surrogate
        {std::string("\xC0\x80", 2), {0x0}},            // over-long forms give their value
        {"\x80\xBF", {0xFFFD, 0xFFFD}},
        {"\xF8\x88\x80\x80\x80", {0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD}},
        {"\xF4\x90\x80\x80", {0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD}},  // beyond U+10FFFF
        {"\xF0\x9F\x8E", {0xFFFD, 0xFFFD, 0xFFFD}},
    };
    for (const Case& c : cases) EXPECT_EQ(quor::utf8CodePoints(c.bytes), c.points) << c.bytes;
}

TEST(Utf8, Encoding) {
    EXPECT_EQ(quor::utf8FromCodePoints({}), "");
    EXPECT_EQ(quor::utf8FromCodePoints({0x41, 0xE9, 0x20AC, 0x1F3AC}), "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\xAC");
    EXPECT_EQ(quor::utf8FromCodePoints({0x10FFFF}), "\xF4\x8F\xBF\xBF");
    EXPECT_EQ(quor::utf8FromCodePoints({0x41, 0x110000, 0x42}), "AB");
    EXPECT_EQ(quor::utf8FromCodePoints({0xD800}), "\xED\xA0\x80");
}

// Every short byte string decodes without reading past its end, and what it
// decodes to encodes to text that decodes the same way.
TEST(Utf8, EveryTwoByteTextIsSafe) {
    for (int a = 0; a < 256; ++a) {
        for (int b = 0; b < 256; ++b) {
            // A heap copy of exactly two bytes lets a sanitizer see any over-read.
            std::string text{static_cast<char>(a), static_cast<char>(b)};
            Points points = quor::utf8CodePoints(text);
            ASSERT_GE(points.size(), 1u);
            ASSERT_LE(points.size(), 2u);
            EXPECT_EQ(quor::utf8CodePoints(quor::utf8FromCodePoints(points)), points);
        }
    }
}

}  // namespace
