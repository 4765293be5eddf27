#pragma once
// The one JSON value of the program: a plain tree that keeps every number's
// text as it was read or made, so a text read and written again keeps its
// numbers byte for byte.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace dravkit::sequence {

class Json {
public:
    enum Kind : std::int32_t { Null = 0, Bool = 1, Number = 2, String = 3, Array = 4, Object = 5 };
    using Member = std::pair<std::string, Json>;

    // Fields that do not belong to the kind stay empty.
    Kind kind = Null;
    bool boolean = false;
    double number = 0.0;
    std::string text;  // a Number's text, or a String's bytes
    std::vector<Json> elements;
    std::vector<Member> members;  // insertion order, duplicates kept

    Json() = default;

    static Json makeArray();
    static Json makeObject();
    static Json makeBool(bool value);
    static Json makeString(std::string value);
    static Json makeInt(std::int64_t value);
    static Json makeNumber(double value);
    static Json makeNumberText(std::string value);
    // A text written verbatim (JSON held elsewhere as a string); its double is 0.
    static Json makeRaw(std::string value);

    // First member with that key, or null (also when not an Object).
    const Json* find(std::string_view key) const;
    Json* find(std::string_view key);
    // find(key), then find(second) in it when a second key is given.
    const Json* findPath(std::string_view key, std::string_view second = {}) const;
    // Replaces the first member with that key or appends one; a value that is
    // not an Object becomes an empty Object first.
    Json& set(std::string_view key, Json value);
    bool erase(std::string_view key);
    // A value that is not an Array becomes an empty Array first.
    Json& push(Json value);

    const std::string& string() const;
    // A Number's integer: read exactly from an integer text (so 64-bit values
    // past 2^53 survive), else the double rounded half away from zero; 0 when
    // that is not finite or out of range. Other kinds give the default.
    std::int64_t integer(std::int64_t fallback = 0) const;
    bool equals(const Json& other) const;

    // On failure the error holds the reason and the byte offset. depth: how
    // deeply the value stands inside a larger text, which counts toward the
    // nesting limit as it would there.
    static bool parse(std::string_view text, Json& out, std::string& error, int depth = 0);
    std::string pretty(int indent = 0) const;
    std::string compact() const;
    void writePretty(std::string& out, int indent) const;
    void writeCompact(std::string& out) const;
    static void quote(std::string& out, std::string_view value);
    bool fitsOneLine() const;
};

// The shortest "%g" text (6 to 17 digits) that reads back to the same double;
// "0" for infinities and NaN.
std::string numberText(double value);

}  // namespace dravkit::sequence
