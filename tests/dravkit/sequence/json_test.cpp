#include "dravkit/sequence/json.h"

#include "mutation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>

using dravkit::sequence::Json;
using dravkit::sequence::numberText;

namespace {

Json parsed(std::string_view text) {
    Json value;
    std::string error;
    EXPECT_TRUE(Json::parse(text, value, error)) << text << ": " << error;
    return value;
}

std::string parseError(std::string_view text) {
    Json value;
    std::string error;
    EXPECT_FALSE(Json::parse(text, value, error)) << text;
    return error;
}

std::string nested(int depth, std::string_view inner) {
    return std::string(std::size_t(depth), '[') + std::string(inner) + std::string(std::size_t(depth), ']');
}

}  // namespace

TEST(Json, NumbersKeepTheirTextThroughReadAndWrite) {
    const std::string text =
        R"({"a":1.50,"b":-0,"c":1E5,"d":1e999,"e":123456789012345678901234567890,)"
        R"("f":[0.1,-2.5e-3,9007199254740993,1e-400,0.30000000000000004]})";
    Json value = parsed(text);
    EXPECT_EQ(value.compact(), text);
    Json again = parsed(value.pretty());
    EXPECT_TRUE(again.equals(value));
    EXPECT_EQ(again.compact(), text);

    EXPECT_EQ(value.find("a")->number, 1.5);
    EXPECT_TRUE(std::signbit(value.find("b")->number));
    EXPECT_EQ(value.find("c")->number, 100000.0);
    EXPECT_EQ(value.find("d")->number, std::numeric_limits<double>::infinity());
    EXPECT_EQ(value.find("f")->elements[3].number, 0.0);
    EXPECT_EQ(value.find("f")->elements[4].number, 0.1 + 0.2);
}

TEST(Json, NumberMakers) {
    struct Case {
        double value;
        const char* text;
    };
    const Case cases[] = {
        {1000000.0, "1e+06"},
        {0.1, "0.1"},
        {1.0 / 3.0, "0.3333333333333333"},
        {1234567.0, "1234567"},
        {1230000.0, "1.23e+06"},
        {-0.0, "-0"},
        {0.1 + 0.2, "0.30000000000000004"},
        {5e-324, "4.94066e-324"},
        {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
        {std::nan(""), "0"},
        {std::numeric_limits<double>::infinity(), "0"},
        {-std::numeric_limits<double>::infinity(), "0"},
    };
    for (const Case& c : cases) {
        Json number = Json::makeNumber(c.value);
        EXPECT_EQ(number.kind, Json::Number);
        EXPECT_EQ(number.text, c.text) << c.value;
        EXPECT_EQ(number.number, std::isfinite(c.value) ? c.value : 0.0);
    }

    Json lowest = Json::makeInt(std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(lowest.text, "-9223372036854775808");
    EXPECT_EQ(lowest.number, -9223372036854775808.0);
    EXPECT_EQ(Json::makeInt(42).compact(), "42");

    Json fromText = Json::makeNumberText("2.50");
    EXPECT_EQ(fromText.number, 2.5);
    EXPECT_EQ(fromText.compact(), "2.50");
    EXPECT_EQ(Json::makeNumberText("1e999").number, std::numeric_limits<double>::infinity());

    Json raw = Json::makeRaw(R"({"x": [1, 2]})");
    EXPECT_EQ(raw.number, 0.0);
    Json holder = Json::makeObject();
    holder.set("anim", std::move(raw));
    EXPECT_EQ(holder.compact(), R"({"anim":{"x": [1, 2]}})");
}

// The shortest-precision search must give exactly what trying every "%.*g"
// precision from 6 upwards gives.
TEST(Json, NumberTextMatchesThePrecisionSearch) {
    auto reference = [](double value) {
        char buffer[40];
        for (int p = 6; p <= 17; ++p) {
            std::snprintf(buffer, sizeof buffer, "%.*g", p, value);
            if (std::strtod(buffer, nullptr) == value) return std::string(buffer);
        }
        std::snprintf(buffer, sizeof buffer, "%.17g", value);
        return std::string(buffer);
    };
    // Where the short fixed form stops and the general search takes over.
    for (double edge : {0.0, -0.0, 1e-4, -1e-4, 9.99999e-5, 0.000123456, 0.0001234567, 0.1, 0.1 + 0.2, 0.5, 2.0,
                        -3.5, 123456.0, 999999.0, 999999.4, 999999.5, 1e6, 1234567.0, 1.0 / 3.0})
        EXPECT_EQ(numberText(edge), reference(edge)) << edge;
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> unit(-1000.0, 1000.0);
    for (int i = 0; i < 20000; ++i) {
        std::uint64_t bits = random();
        double any;
        std::memcpy(&any, &bits, sizeof any);
        if (!std::isfinite(any)) continue;
        ASSERT_EQ(numberText(any), reference(any)) << bits;
        double plain = unit(random);
        ASSERT_EQ(numberText(plain), reference(plain));
        double rounded = std::round(plain * 100) / 100;
        ASSERT_EQ(numberText(rounded), reference(rounded));
    }
}

TEST(Json, IntegerReadsIntegerTextsExactly) {
    struct Case {
        const char* text;
        std::int64_t expected;
    };
    const Case cases[] = {
        {"2.5", 3},
        {"-2.5", -3},
        {"1e999", 0},
        {"-1e999", 0},
        {"1.5e3", 1500},
        {"-0", 0},
        {"9007199254740993", 9007199254740993LL},
        {"-9007199254740993", -9007199254740993LL},
        {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
        {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
        {"9223372036854775808", 0},
        {"1e19", 0},
        {"123456789012345678901234567890", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(parsed(c.text).integer(-1), c.expected) << c.text;

    EXPECT_EQ(Json::makeString("12").integer(7), 7);
    EXPECT_EQ(Json().integer(), 0);
    EXPECT_EQ(Json::makeInt(std::numeric_limits<std::int64_t>::max()).integer(),
              std::numeric_limits<std::int64_t>::max());
}

TEST(Json, ReaderMessages) {
    struct Case {
        std::string text;
        const char* message;
    };
    const Case cases[] = {
        {"", "unexpected end at byte 0"},
        {" [1, 2] x", "text after the value at byte 8"},
        {"[1 2]", "expected , or ] at byte 3"},
        {"[1,]", "unexpected character at byte 3"},
        {"[1", "unterminated array at byte 2"},
        {"{\"a\" 1}", "expected : at byte 5"},
        {"{\"a\":1,}", "expected a member name at byte 7"},
        {"{\"a\":1 \"b\":2}", "expected , or } at byte 7"},
        {"{\"a\":1", "unterminated object at byte 6"},
        {"{1:2}", "expected a member name at byte 1"},
        {"tru", "bad literal at byte 0"},
        {"[nul]", "bad literal at byte 1"},
        {"-", "bad number at byte 1"},
        {"x", "unexpected character at byte 0"},
        {"-x", "unexpected character at byte 1"},
        {"+1", "unexpected character at byte 0"},
        {".5", "unexpected character at byte 0"},
        {"1.", "bad number at byte 2"},
        {"1.e3", "bad number at byte 2"},
        {"1e", "bad number at byte 2"},
        {"1e+", "bad number at byte 3"},
        {"01", "text after the value at byte 1"},
        {"0x1F", "text after the value at byte 1"},
        {"NaN", "unexpected character at byte 0"},
        {"\xEF\xBB\xBF{}", "unexpected character at byte 0"},
        {"\"ab", "unterminated string at byte 3"},
        {"\"ab\\", "unterminated string at byte 4"},
        {"\"a\tb\"", "control character in a string at byte 3"},
        {"\"\\x\"", "bad escape at byte 3"},
        {"\"\\u12\"", "bad \\u escape at byte 6"},
        {"\"\\u12G4\"", "bad \\u escape at byte 6"},
        {"\"\\uD83D\\u0041\"", "bad surrogate pair at byte 13"},
        {"[1]\n\n{}", "text after the value at byte 5"},
    };
    for (const Case& c : cases) EXPECT_EQ(parseError(c.text), c.message) << c.text;
}

TEST(Json, NestingLimit) {
    EXPECT_EQ(parsed(nested(512, "1")).kind, Json::Array);
    EXPECT_EQ(parseError(nested(513, "1")), "nested too deeply at byte 513");
    parsed(nested(513, ""));
    EXPECT_EQ(parseError(nested(514, "")), "nested too deeply at byte 513");
    std::string objects;
    for (int i = 0; i < 513; ++i) objects += "{\"a\":";
    objects += "1" + std::string(513, '}');
    EXPECT_EQ(parseError(objects), "nested too deeply at byte " + std::to_string(513 * 5));
}

TEST(Json, StringEscapes) {
    struct Case {
        std::string text;
        std::string value;
    };
    const Case cases[] = {
        {R"("\uD83D\uDE00")", "\xF0\x9F\x98\x80"},
        {R"("\uD83D")", "\xED\xA0\xBD"},
        {R"("\uD83Dx")", "\xED\xA0\xBDx"},
        {R"("\uDE00")", "\xED\xB8\x80"},
        {R"("\u00e9\u20AC")", "\xC3\xA9\xE2\x82\xAC"},
        {R"("\u0000")", std::string(1, '\0')},
        {R"("\"\\\/\b\f\n\r\t")", "\"\\/\b\f\n\r\t"},
        {"\"\xC3\xA9\x7F\"", "\xC3\xA9\x7F"},
        {"\"\xFF\xFE\"", "\xFF\xFE"},
    };
    for (const Case& c : cases) {
        Json value = parsed(c.text);
        EXPECT_EQ(value.kind, Json::String);
        EXPECT_EQ(value.string(), c.value) << c.text;
    }
    EXPECT_EQ(parsed("\"\xC3\xA9\"").compact(), "\"\xC3\xA9\"");
    EXPECT_EQ(Json::makeInt(1).string(), "");
}

TEST(Json, Quote) {
    struct Case {
        std::string value;
        const char* quoted;
    };
    const Case cases[] = {
        {"\x01", R"("\u0001")"},
        {"\x1b", R"("\u001b")"},
        {"a/b\x7F", "\"a/b\x7F\""},
        {"\b\t\n\f\r\"\\", R"("\b\t\n\f\r\"\\")"},
        {std::string(1, '\0'), R"("\u0000")"},
        {"plain text", R"("plain text")"},
    };
    for (const Case& c : cases) {
        std::string out = "x";
        Json::quote(out, c.value);
        EXPECT_EQ(out, std::string("x") + c.quoted);
        EXPECT_EQ(parsed(c.quoted).string(), c.value);
    }
}

TEST(Json, MembersAndElements) {
    Json value = parsed(R"({"a":1,"b":true,"a":2})");
    ASSERT_EQ(value.members.size(), 3u);
    EXPECT_EQ(value.find("a")->integer(), 1);
    EXPECT_EQ(value.find("z"), nullptr);

    value.set("a", Json::makeInt(3));
    EXPECT_EQ(value.compact(), R"({"a":3,"b":true,"a":2})");
    value.set("c", Json());
    EXPECT_EQ(value.compact(), R"({"a":3,"b":true,"a":2,"c":null})");
    EXPECT_TRUE(value.erase("a"));
    EXPECT_EQ(value.compact(), R"({"b":true,"a":2,"c":null})");
    EXPECT_FALSE(value.erase("z"));

    Json array = parsed("[1,2]");
    EXPECT_EQ(array.find("a"), nullptr);
    EXPECT_FALSE(array.erase("a"));
    array.set("k", Json::makeBool(false));
    EXPECT_EQ(array.kind, Json::Object);
    EXPECT_TRUE(array.elements.empty());
    EXPECT_EQ(array.compact(), R"({"k":false})");

    Json object = parsed(R"({"a":1})");
    object.push(Json::makeString("s"));
    EXPECT_EQ(object.kind, Json::Array);
    EXPECT_TRUE(object.members.empty());
    EXPECT_EQ(object.compact(), R"(["s"])");

    // The key may live in the value being replaced.
    Json named = Json::makeString("a fairly long key that is not inline");
    named.set(named.string(), Json::makeInt(1));
    EXPECT_EQ(named.compact(), R"({"a fairly long key that is not inline":1})");

    Json number = parsed("1.5");
    number.push(Json());
    EXPECT_TRUE(number.text.empty());
    EXPECT_EQ(number.number, 0.0);

    Json copy = value;
    copy.find("b")->boolean = false;
    EXPECT_TRUE(value.find("b")->boolean);
    Json moved = std::move(copy);
    EXPECT_TRUE(copy.members.empty());
    EXPECT_EQ(moved.members.size(), 3u);
}

TEST(Json, PrettyLayout) {
    Json value = Json::makeObject();
    value.set("a", Json::makeInt(1));
    value.set("b", parsed("[1,2]"));
    value.set("c", parsed(R"({"d":true})"));
    value.set("e", parsed("[[1]]"));
    EXPECT_EQ(value.pretty(),
              "{\n"
              "  \"a\": 1,\n"
              "  \"b\": [1, 2],\n"
              "  \"c\": {\"d\": true},\n"
              "  \"e\": [\n"
              "    [1]\n"
              "  ]\n"
              "}");

    struct Case {
        const char* text;
        const char* pretty;
    };
    const Case cases[] = {
        {"[]", "[]"},
        {"{}", "{}"},
        {"[[]]", "[[]]"},
        {"[{}, [], null]", "[{}, [], null]"},
        {"[[1]]", "[\n  [1]\n]"},
        {"[{\"a\":1}]", "[\n  {\"a\": 1}\n]"},
        {"{\"a\":[[]],\"b\":{}}", "{\"a\": [[]], \"b\": {}}"},
        {"{\"a\":[[2]]}", "{\n  \"a\": [\n    [2]\n  ]\n}"},
        {"\"x\"", "\"x\""},
    };
    for (const Case& c : cases) EXPECT_EQ(parsed(c.text).pretty(), c.pretty) << c.text;

    std::string indented;
    parsed("[[1],2]").writePretty(indented, 4);
    EXPECT_EQ(indented, "[\n      [1],\n      2\n    ]");

    Json many = Json::makeArray();
    for (int i = 0; i < 10000; ++i) many.push(Json::makeInt(i));
    EXPECT_EQ(many.pretty().find('\n'), std::string::npos);
}

TEST(Json, Equality) {
    struct Case {
        const char* a;
        const char* b;
        bool equal;
    };
    const Case cases[] = {
        {R"({"a":1,"b":2})", R"({"a":1,"b":2})", true},
        {R"({"a":1,"b":2})", R"({"b":2,"a":1})", false},
        {"1.0", "1", false},
        {"[1,[2]]", "[1,[2]]", true},
        {"[1,[2]]", "[1,[2,3]]", false},
        {"\"a\"", "\"a\"", true},
        {"\"1\"", "1", false},
        {"null", "null", true},
        {"true", "false", false},
    };
    for (const Case& c : cases) EXPECT_EQ(parsed(c.a).equals(parsed(c.b)), c.equal) << c.a << " " << c.b;
    EXPECT_FALSE(parsed("1.0").equals(Json::makeInt(1)));
    EXPECT_TRUE(parsed("1").equals(Json::makeInt(1)));
}

// Mutated and random texts: the reader never crashes, refuses with a message
// and an offset inside the text, and what it accepts writes back stably.
TEST(Json, ReaderSurvivesMutatedInput) {
    const std::string seeds[] = {
        R"({"name":"clip \u00e9\uD83D\uDE00","start":-12,"rate":[30000,1001],"keys":[{"f":0,"v":1.5e-3}],"on":true,"x":null})",
        R"([[[]],{},{"a":{"b":[1,2,{"c":"d"}]}},"\\\"",0.5E+10])",
        "  {\"tab\\t\":\"\\/\",\"n\":-0.0}  ",
    };
    const std::string_view alphabet = "{}[],:\"\\/ -+.eE0123456789tfnulrsaxu\t\n\x01\x7F\xC3\xA9\xFF";
    std::mt19937 random(2024);
    for (int round = 0; round < 30000; ++round) {
        std::string text = mutation::mutate(seeds[random() % 3], random, alphabet);
        if (round % 5 == 0) {
            text.resize(random() % 12);
            for (char& c : text) c = alphabet[random() % alphabet.size()];
        }
        Json value;
        std::string error;
        if (Json::parse(mutation::ExactCopy(text).view(), value, error)) {
            std::string compact = value.compact();
            Json again;
            ASSERT_TRUE(Json::parse(compact, again, error)) << compact << ": " << error;
            ASSERT_TRUE(again.equals(value)) << text;
            ASSERT_EQ(again.compact(), compact);
            ASSERT_TRUE(Json::parse(value.pretty(), again, error)) << error;
            ASSERT_TRUE(again.equals(value)) << text;
        } else {
            std::size_t at = error.rfind(" at byte ");
            ASSERT_NE(at, std::string::npos) << error;
            ASSERT_LE(std::strtoull(error.c_str() + at + 9, nullptr, 10), text.size()) << text << ": " << error;
        }
    }
}
