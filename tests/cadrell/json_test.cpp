// The engine's JSON reader: where each fault is reported, what it reads,
// and the two text makers its writers use.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "cadrell/json.h"

namespace {

using cadrell::Json;

TEST(EngineJson, FaultsNameTheirLineAndColumn) {
    const std::string deep65 = std::string(65, '[') + std::string(65, ']');
    const std::string deep66 = std::string(66, '[') + std::string(66, ']');
    struct Case {
        std::string text;
        std::string error;
    } cases[] = {
        {"", "JSON line 1 column 1: unexpected end"},
        {" \n ", "JSON line 2 column 2: unexpected end"},
        {"{a}", "JSON line 1 column 2: a key in quotes expected"},
        {"{", "JSON line 1 column 2: a key in quotes expected"},
        {"{\"a\": 1,}", "JSON line 1 column 9: a key in quotes expected"},
        {"{\"a\" 1}", "JSON line 1 column 6: ':' expected"},
        {"{\"a\": 1", "JSON line 1 column 8: '}' expected"},
        {"[1,]", "JSON line 1 column 4: unexpected ']'"},
        {"[1 2]", "JSON line 1 column 4: ']' expected"},
        {deep66, "JSON line 1 column 66: nested too deeply"},
        {"{} x", "JSON line 1 column 4: text after the end of the document"},
        {"truex", "JSON line 1 column 5: text after the end of the document"},
        {"nul", "JSON line 1 column 1: unexpected 'n'"},
        // Lines count line feeds only; a carriage return and each byte of
        // a two-byte character add to the column.
        {"{\r\n\"a\": \"\xC3\xA9\", x}", "JSON line 2 column 12: a key in quotes expected"},
        {"[\r\n1,\r\n?]", "JSON line 3 column 1: unexpected '?'"},
        {"1e999", "JSON line 1 column 1: invalid number"},
        {"-nan", "JSON line 1 column 1: invalid number"},
        {"[-]", "JSON line 1 column 2: invalid number"},
        {"-", "JSON line 1 column 1: invalid number"},
        {"\"abc", "JSON line 1 column 5: unterminated string"},
        {"\"a\\", "JSON line 1 column 4: unterminated escape"},
        {"\"\\q\"", "JSON line 1 column 4: invalid escape"},
        {"\"\\u12x\"", "JSON line 1 column 7: invalid \\u escape"},
        {"\"\\u12\"", "JSON line 1 column 4: short \\u escape"},
        {"\"\\u12", "JSON line 1 column 4: short \\u escape"},
        {"\"\\u00G0\"", "JSON line 1 column 7: invalid \\u escape"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Json value = Json::makeString("kept");
        std::string error;
        EXPECT_FALSE(cadrell::parseJson(c.text, value, error));
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(value.text, "kept");  // a failed reading leaves the value alone
    }
    Json value;
    std::string error;
    ASSERT_TRUE(cadrell::parseJson(deep65, value, error)) << error;
    int depth = 0;
    for (const Json* v = &value; v->kind == Json::Array && !v->elements.empty(); v = &v->elements[0]) ++depth;
    EXPECT_EQ(depth, 64);
    EXPECT_TRUE(cadrell::parseJson("{} \n\r\t ", value, error));
}

TEST(EngineJson, ReadsNumbersAndStringsAsWritten) {
    struct Case {
        std::string text;
        double number;
    } numbers[] = {
        {"0x10", 16}, {"-0x1A", -26}, {"007", 7}, {"1.", 1}, {"2.5e-1", 0.25}, {"1e-400", 0},
        {"-0", -0.0},
    };
    for (const Case& c : numbers) {
        SCOPED_TRACE(c.text);
        Json v;
        std::string error;
        ASSERT_TRUE(cadrell::parseJson(c.text, v, error)) << error;
        ASSERT_EQ(v.kind, Json::Number);
        EXPECT_EQ(v.number, c.number);
        EXPECT_EQ(std::signbit(v.number), std::signbit(c.number));
        EXPECT_EQ(v.text, c.text);
    }
    struct Text {
        std::string text;
        std::string bytes;
    } texts[] = {
        {R"("\u00e9")", "\xC3\xA9"},
        {R"("\uD83D\uDE00")", "\xF0\x9F\x98\x80"},
        {R"("\uD83D")", "\xED\xA0\xBD"},
        {R"("\uDE00x")", "\xED\xB8\x80x"},
        // A high surrogate whose partner is no low one stands for itself.
        {R"("\uD83D\u0041")", "\xED\xA0\xBD"
                              "A"},
        {R"("\u0000")", std::string(1, '\0')},
        {"\"\\\"\\\\\\/\\b\\f\\n\\r\\t\"", "\"\\/\b\f\n\r\t"},
        {"\"\x01\xFF\"", "\x01\xFF"},  // control and invalid bytes pass as they are
    };
    for (const Text& t : texts) {
        SCOPED_TRACE(t.text);
        Json v;
        std::string error;
        ASSERT_TRUE(cadrell::parseJson(t.text, v, error)) << error;
        EXPECT_EQ(v.text, t.bytes);
    }
}

TEST(EngineJson, LookupsTakeTheFirstKeyAndDefaults) {
    Json v;
    std::string error;
    ASSERT_TRUE(cadrell::parseJson(R"({"a": 1, "a": 2, "o": {"b": "x"}, "n": null, "t": true})", v, error));
    EXPECT_EQ(v.members.size(), 5u);
    EXPECT_EQ(v.find("a")->number, 1);
    EXPECT_EQ(cadrell::stringOr(v.findPath("o", "b")), "x");
    EXPECT_EQ(v.findPath("o", "c"), nullptr);
    EXPECT_EQ(v.findPath("a", "b"), nullptr);
    EXPECT_EQ(cadrell::numberOr(v.find("n"), 7), 7);
    EXPECT_EQ(cadrell::numberOr(v.find("missing"), 7), 7);
    EXPECT_FALSE(cadrell::optionalNumber(v.find("t")).has_value());
    EXPECT_TRUE(cadrell::boolOr(v.find("t"), false));
    EXPECT_TRUE(cadrell::boolOr(v.find("a"), true));
    EXPECT_EQ(cadrell::stringOr(v.find("a"), "d"), "d");
    EXPECT_EQ(v.elements.size(), 0u);
    EXPECT_EQ(v.find("a")->find("x"), nullptr);
}

// Whole numbers are held to their type and exact past 2^53.
TEST(EngineJson, WholeNumbersStayInRange) {
    constexpr auto i32max = std::numeric_limits<int32_t>::max();
    constexpr auto i32min = std::numeric_limits<int32_t>::min();
    constexpr auto u64max = std::numeric_limits<uint64_t>::max();
    struct Case {
        std::string text;
        int32_t truncated, rounded;
        int64_t wide;
        uint64_t seed;
    } cases[] = {
        {"7.9", 7, 8, 7, 7},
        {"-1.5", -1, -2, -1, 0},
        {"2.5", 2, 3, 2, 2},
        {"1e300", i32max, i32max, std::numeric_limits<int64_t>::max(), u64max},
        {"-1e300", i32min, i32min, std::numeric_limits<int64_t>::min(), 0},
        {"9007199254740993", i32max, i32max, 9007199254740993LL, 9007199254740993ULL},
        {"18446744073709551615", i32max, i32max, std::numeric_limits<int64_t>::max(), u64max},
        {"18446744073709551616", i32max, i32max, std::numeric_limits<int64_t>::max(), u64max},
        {"-9007199254740993", i32min, i32min, -9007199254740993LL, 0},
        {"1.8446744073709552e19", i32max, i32max, std::numeric_limits<int64_t>::max(), u64max},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Json v;
        std::string error;
        ASSERT_TRUE(cadrell::parseJson(c.text, v, error)) << error;
        EXPECT_EQ(cadrell::intOr(&v, 0), c.truncated);
        EXPECT_EQ(cadrell::roundedIntOr(&v, 0), c.rounded);
        EXPECT_EQ(cadrell::int64Or(&v, 0), c.wide);
        EXPECT_EQ(cadrell::seedOr(&v, 5), c.seed);
    }
    EXPECT_EQ(cadrell::seedOr(nullptr, 5), 5u);
}

TEST(EngineJson, QuotesAndNumbersAsText) {
    EXPECT_EQ(cadrell::jsonQuote("a\rb\tc\xC3\xA9\n\"\\/\x7F\x01"), "\"a\\u000db\\tc\xC3\xA9\\n\\\"\\\\/\x7F\\u0001\"");
    struct Case {
        double value;
        const char* text;
    } cases[] = {
        {0.08, "0.08"},
        {1920, "1920"},
        {1e6, "1e+06"},
        {1.0 / 3, "0.3333333333333333"},
        {-0.0, "-0"},
        {0.1, "0.1"},
        {0.25, "0.25"},
        {std::numeric_limits<double>::infinity(), "null"},
        {std::nan(""), "null"},
    };
    for (const Case& c : cases) EXPECT_EQ(cadrell::jsonNumber(c.value), c.text) << c.text;
    // Every printed number reads back to the same double.
    for (double v : {1.0 / 3, 2.0 / 3, 1e-300, 123456789.123, -5e-324}) {
        Json back;
        std::string error;
        ASSERT_TRUE(cadrell::parseJson(cadrell::jsonNumber(v), back, error)) << error;
        EXPECT_EQ(back.number, v);
    }
}

}  // namespace
