#include "dravkit/sequence/json.h"
#include "dravkit/sequence/record_writers.h"
#include "dravkit/sequence/utf8.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>

namespace dravkit::sequence {

namespace {

constexpr int kMaxDepth = 512;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Powers of ten that a double holds exactly.
constexpr double kExactPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                   1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                   1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// Which way a decimal text too large or too small for a double went: the
// decimal exponent of its first significant digit decides.
double outOfRange(const char* p, const char* end) {
    bool negative = false;
    if (p < end && *p == '-') {
        negative = true;
        ++p;
    }
    long long magnitude = 0;
    bool seen = false;
    long long intDigits = 0;
    for (; p < end && isDigit(*p); ++p) {
        if (*p != '0') seen = true;
        if (seen) ++intDigits;
    }
    if (seen) {
        magnitude = intDigits - 1;
    } else if (p < end && *p == '.') {
        ++p;
        long long zeros = 0;
        for (; p < end && *p == '0'; ++p) ++zeros;
        if (p < end && isDigit(*p)) {
            seen = true;
            magnitude = -(zeros + 1);
        }
    }
    while (p < end && (isDigit(*p) || *p == '.')) ++p;
    if (p < end && (*p == 'e' || *p == 'E')) {
        ++p;
        bool expNegative = false;
        if (p < end && (*p == '+' || *p == '-')) expNegative = *p++ == '-';
        long long exponent = 0;
        for (; p < end && isDigit(*p); ++p)
            if (exponent < 1000000000LL) exponent = exponent * 10 + (*p - '0');
        magnitude += expNegative ? -exponent : exponent;
    }
    double value = (seen && magnitude > 0) ? std::numeric_limits<double>::infinity() : 0.0;
    return negative ? -value : value;
}

// The nearest double to a decimal text (infinity beyond the range, 0 for a
// text that is no number at all).
double decimalValue(const char* begin, const char* end) {
    // Fast path: up to 15 significant digits and a point, no exponent. Both the
    // digits and the power of ten are exact, so one division rounds correctly.
    const char* p = begin;
    bool negative = p < end && *p == '-';
    if (negative) ++p;
    std::uint64_t mantissa = 0;
    int digits = 0;
    int fraction = 0;
    bool point = false;
    bool simple = p < end;
    for (; p < end; ++p) {
        char c = *p;
        if (isDigit(c)) {
            mantissa = mantissa * 10 + std::uint64_t(c - '0');
            if (mantissa != 0) ++digits;
            if (point) ++fraction;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            simple = false;
            break;
        }
    }
    if (simple && digits <= 15 && fraction <= 22) {
        double value = double(mantissa);
        if (fraction) value /= kExactPowers[fraction];
        return negative ? -value : value;
    }
    double value = 0.0;
    auto result = std::from_chars(begin, end, value);
    if (result.ec == std::errc::result_out_of_range) return outOfRange(begin, end);
    if (result.ec != std::errc()) return 0.0;
    return value;
}

// A JSON integer literal: an optional minus and digits only.
bool isIntegerText(const std::string& text) {
    std::size_t i = (!text.empty() && text[0] == '-') ? 1 : 0;
    if (i == text.size()) return false;
    for (; i < text.size(); ++i)
        if (!isDigit(text[i])) return false;
    return true;
}

const std::string& emptyString() {
    static const std::string empty;
    return empty;
}

}  // namespace

// The reader's state: a byte range that is never copied, the position, and
// the first error.
// Internal to this file, so its state is open to Json::parse.
class JsonParser {
public:
    JsonParser(std::string_view text) : text_(text.data()), length_(text.size()) {}

    bool parseText(Json& value, int depth);
    bool parseValue(Json& value, int depth);
    bool parseArray(Json& value, int depth);
    bool parseObject(Json& value, int depth);
    bool parseString(std::string& out);
    bool parseNumber(Json& value);
    bool parseHex4(std::uint32_t& unit);
    void skipSpace();
    bool setError(const char* message);

    const char* text_;
    std::size_t length_;
    std::size_t pos_ = 0;
    std::string error_;
    std::vector<Json> elementStack_;
    std::vector<Json::Member> memberStack_;
};

bool JsonParser::setError(const char* message) {
    if (error_.empty()) error_ = message;
    return false;
}

void JsonParser::skipSpace() {
    while (pos_ < length_) {
        char c = text_[pos_];
        if (c != ' ' && c != '\n' && c != '\r' && c != '\t') break;
        ++pos_;
    }
}

bool JsonParser::parseText(Json& value, int depth) {
    skipSpace();
    return parseValue(value, depth);
}

bool JsonParser::parseValue(Json& value, int depth) {
    if (depth > kMaxDepth) return setError("nested too deeply");
    if (pos_ >= length_) return setError("unexpected end");
    switch (text_[pos_]) {
        case '"':
            value.kind = Json::String;
            return parseString(value.text);
        case '[':
            return parseArray(value, depth);
        case '{':
            return parseObject(value, depth);
        case 't':
            if (length_ - pos_ >= 4 && std::memcmp(text_ + pos_, "true", 4) == 0) {
                pos_ += 4;
                value.kind = Json::Bool;
                value.boolean = true;
                return true;
            }
            return setError("bad literal");
        case 'f':
            if (length_ - pos_ >= 5 && std::memcmp(text_ + pos_, "false", 5) == 0) {
                pos_ += 5;
                value.kind = Json::Bool;
                return true;
            }
            return setError("bad literal");
        case 'n':
            if (length_ - pos_ >= 4 && std::memcmp(text_ + pos_, "null", 4) == 0) {
                pos_ += 4;
                value.kind = Json::Null;
                return true;
            }
            return setError("bad literal");
        default:
            return parseNumber(value);
    }
}

bool JsonParser::parseNumber(Json& value) {
    const std::size_t start = pos_;
    if (text_[pos_] == '-') {
        ++pos_;
        if (pos_ >= length_) return setError("bad number");
    }
    char c = text_[pos_];
    if (c == '0') {
        ++pos_;
    } else if (c >= '1' && c <= '9') {
        ++pos_;
        while (pos_ < length_ && isDigit(text_[pos_])) ++pos_;
    } else {
        return setError("unexpected character");
    }
    if (pos_ < length_ && text_[pos_] == '.') {
        ++pos_;
        if (pos_ >= length_ || !isDigit(text_[pos_])) return setError("bad number");
        while (pos_ < length_ && isDigit(text_[pos_])) ++pos_;
    }
    if (pos_ < length_ && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
        ++pos_;
        if (pos_ >= length_) return setError("bad number");
        if (text_[pos_] == '+' || text_[pos_] == '-') ++pos_;
        if (pos_ >= length_ || !isDigit(text_[pos_])) return setError("bad number");
        while (pos_ < length_ && isDigit(text_[pos_])) ++pos_;
    }
    value.kind = Json::Number;
    value.text.assign(text_ + start, pos_ - start);
    value.number = decimalValue(text_ + start, text_ + pos_);
    return true;
}

bool JsonParser::parseHex4(std::uint32_t& unit) {
    if (length_ - pos_ < 4) {
        pos_ = length_;
        return setError("bad \\u escape");
    }
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
        char c = text_[pos_++];
        v <<= 4;
        if (c >= '0' && c <= '9') v |= std::uint32_t(c - '0');
        else if (c >= 'a' && c <= 'f') v |= std::uint32_t(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F') v |= std::uint32_t(c - 'A' + 10);
        else return setError("bad \\u escape");
    }
    unit = v;
    return true;
}

bool JsonParser::parseString(std::string& out) {
    ++pos_;  // the opening quote
    // Most strings hold no escape: find the run and copy it once.
    std::size_t run = pos_;
    while (run < length_ && !kQuote.escape[static_cast<unsigned char>(text_[run])]) ++run;
    if (run < length_ && text_[run] == '"') {
        out.assign(text_ + pos_, run - pos_);
        pos_ = run + 1;
        return true;
    }
    out.assign(text_ + pos_, run - pos_);
    pos_ = run;
    while (true) {
        if (pos_ >= length_) return setError("unterminated string");
        char c = text_[pos_++];
        if (c == '"') return true;
        if (static_cast<unsigned char>(c) < 0x20) return setError("control character in a string");
        if (c != '\\') {
            std::size_t from = pos_ - 1;
            while (pos_ < length_ && !kQuote.escape[static_cast<unsigned char>(text_[pos_])]) ++pos_;
            out.append(text_ + from, pos_ - from);
            continue;
        }
        if (pos_ >= length_) return setError("unterminated string");
        char e = text_[pos_++];
        if (const int byte = escapedByte(e); byte >= 0) {
            out.push_back(char(byte));
            continue;
        }
        switch (e) {
            case 'u': {
                std::uint32_t unit = 0;
                if (!parseHex4(unit)) return false;
                std::uint32_t cp = unit;
                if (unit >= 0xD800 && unit <= 0xDBFF && length_ - pos_ >= 6 && text_[pos_] == '\\' &&
                    text_[pos_ + 1] == 'u') {
                    pos_ += 2;
                    std::uint32_t low = 0;
                    if (!parseHex4(low)) return false;
                    if (low < 0xDC00 || low > 0xDFFF) return setError("bad surrogate pair");
                    cp = (unit - 0xD800) * 0x400 + (low - 0xDC00) + 0x10000;
                }
                appendUtf8(out, cp);
                break;
            }
            default:
                return setError("bad escape");
        }
    }
}

// Elements and members are gathered on the reader's stacks and moved into a
// vector of the exact size once the container closes: one allocation per
// container instead of one per growth step.
bool JsonParser::parseArray(Json& value, int depth) {
    ++pos_;
    value.kind = Json::Array;
    skipSpace();
    if (pos_ < length_ && text_[pos_] == ']') {
        ++pos_;
        return true;
    }
    const std::size_t base = elementStack_.size();
    bool ok = true;
    while (true) {
        skipSpace();
        Json element;
        ok = parseValue(element, depth + 1);
        elementStack_.push_back(std::move(element));
        if (!ok) break;
        skipSpace();
        if (pos_ >= length_) {
            ok = setError("unterminated array");
            break;
        }
        char c = text_[pos_];
        if (c == ',') {
            ++pos_;
            continue;
        }
        if (c == ']') ++pos_;
        else ok = setError("expected , or ]");
        break;
    }
    auto first = elementStack_.begin() + std::ptrdiff_t(base);
    value.elements.reserve(std::size_t(elementStack_.end() - first));
    std::move(first, elementStack_.end(), std::back_inserter(value.elements));
    elementStack_.erase(first, elementStack_.end());
    return ok;
}

bool JsonParser::parseObject(Json& value, int depth) {
    ++pos_;
    value.kind = Json::Object;
    skipSpace();
    if (pos_ < length_ && text_[pos_] == '}') {
        ++pos_;
        return true;
    }
    const std::size_t base = memberStack_.size();
    bool ok = true;
    while (true) {
        skipSpace();
        if (pos_ >= length_ || text_[pos_] != '"') {
            ok = setError("expected a member name");
            break;
        }
        Json::Member member;
        ok = parseString(member.first);
        if (ok) {
            skipSpace();
            if (pos_ >= length_ || text_[pos_] != ':') {
                ok = setError("expected :");
            } else {
                ++pos_;
                skipSpace();
                ok = parseValue(member.second, depth + 1);
            }
        }
        memberStack_.push_back(std::move(member));
        if (!ok) break;
        skipSpace();
        if (pos_ >= length_) {
            ok = setError("unterminated object");
            break;
        }
        char c = text_[pos_];
        if (c == ',') {
            ++pos_;
            continue;
        }
        if (c == '}') ++pos_;
        else ok = setError("expected , or }");
        break;
    }
    auto first = memberStack_.begin() + std::ptrdiff_t(base);
    value.members.reserve(std::size_t(memberStack_.end() - first));
    std::move(first, memberStack_.end(), std::back_inserter(value.members));
    memberStack_.erase(first, memberStack_.end());
    return ok;
}

// ---------------------------------------------------------------------------

Json Json::makeArray() {
    Json j;
    j.kind = Array;
    return j;
}

Json Json::makeObject() {
    Json j;
    j.kind = Object;
    return j;
}

Json Json::makeBool(bool value) {
    Json j;
    j.kind = Bool;
    j.boolean = value;
    return j;
}

Json Json::makeString(std::string value) {
    Json j;
    j.kind = String;
    j.text = std::move(value);
    return j;
}

void appendInteger(std::string& out, std::int64_t value) {
    char buffer[24];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

Json Json::makeInt(std::int64_t value) {
    Json j;
    j.kind = Number;
    appendInteger(j.text, value);
    // An integer converts to the same nearest double as its decimal text.
    j.number = double(value);
    return j;
}

Json Json::makeNumber(double value) {
    Json j;
    j.kind = Number;
    j.text = numberText(value);
    j.number = std::isfinite(value) ? value : 0.0;
    return j;
}

Json Json::makeNumberText(std::string value) {
    Json j;
    j.kind = Number;
    j.number = decimalValue(value.data(), value.data() + value.size());
    j.text = std::move(value);
    return j;
}

Json Json::makeRaw(std::string value) {
    Json j;
    j.kind = Number;
    j.text = std::move(value);
    return j;
}

const Json* Json::find(std::string_view key) const {
    for (const Member& m : members)
        if (m.first == key) return &m.second;
    return nullptr;
}

Json* Json::find(std::string_view key) {
    for (Member& m : members)
        if (m.first == key) return &m.second;
    return nullptr;
}

const Json* Json::findPath(std::string_view key, std::string_view second) const {
    const Json* v = find(key);
    return v && !second.empty() ? v->find(second) : v;
}

Json& Json::set(std::string_view key, Json value) {
    if (kind != Object) {
        // The key may point into what is about to be dropped.
        std::string owned(key);
        *this = makeObject();
        members.emplace_back(std::move(owned), std::move(value));
        return members.back().second;
    }
    if (Json* existing = find(key)) {
        *existing = std::move(value);
        return *existing;
    }
    members.emplace_back(std::string(key), std::move(value));
    return members.back().second;
}

bool Json::erase(std::string_view key) {
    for (auto it = members.begin(); it != members.end(); ++it) {
        if (it->first == key) {
            members.erase(it);
            return true;
        }
    }
    return false;
}

Json& Json::push(Json value) {
    if (kind != Array) *this = makeArray();
    elements.push_back(std::move(value));
    return elements.back();
}

const std::string& Json::string() const { return kind == String ? text : emptyString(); }

std::int64_t Json::integer(std::int64_t fallback) const {
    if (kind != Number) return fallback;
    if (isIntegerText(text)) {
        std::int64_t exact = 0;
        auto result = std::from_chars(text.data(), text.data() + text.size(), exact);
        if (result.ec == std::errc() && result.ptr == text.data() + text.size()) return exact;
    }
    if (!std::isfinite(number)) return 0;
    double rounded = std::round(number);
    if (rounded < -9223372036854775808.0 || rounded >= 9223372036854775808.0) return 0;
    return static_cast<std::int64_t>(rounded);
}

bool Json::equals(const Json& other) const {
    if (kind != other.kind) return false;
    switch (kind) {
        case Null: return true;
        case Bool: return boolean == other.boolean;
        case Number:
        case String: return text == other.text;
        case Array:
            if (elements.size() != other.elements.size()) return false;
            for (std::size_t i = 0; i < elements.size(); ++i)
                if (!elements[i].equals(other.elements[i])) return false;
            return true;
        case Object:
            if (members.size() != other.members.size()) return false;
            for (std::size_t i = 0; i < members.size(); ++i)
                if (members[i].first != other.members[i].first ||
                    !members[i].second.equals(other.members[i].second))
                    return false;
            return true;
    }
    return false;
}

bool Json::parse(std::string_view text, Json& out, std::string& error, int depth) {
    out = Json();
    JsonParser parser(text);
    if (!parser.parseText(out, depth)) {
        error = parser.error_ + " at byte " + std::to_string(parser.pos_);
        return false;
    }
    parser.skipSpace();
    if (parser.pos_ != text.size()) {
        error = "text after the value at byte " + std::to_string(parser.pos_);
        return false;
    }
    error.clear();
    return true;
}

namespace {

// Appends to a string.
struct StringSink {
    std::string& out;
    void put(char c) { out.push_back(c); }
    void put(const char* s, std::size_t n) { out.append(s, n); }
};

template <class Sink>
void quoteTo(Sink& sink, std::string_view value) {
    sink.put('"');
    const char* p = value.data();
    const char* end = p + value.size();
    while (p < end) {
        const char* run = p;
        while (p < end && !kQuote.escape[static_cast<unsigned char>(*p)]) ++p;
        if (p != run) sink.put(run, std::size_t(p - run));
        if (p == end) break;
        char c = *p++;
        switch (c) {
            case '\b': sink.put("\\b", 2); break;
            case '\t': sink.put("\\t", 2); break;
            case '\n': sink.put("\\n", 2); break;
            case '\f': sink.put("\\f", 2); break;
            case '\r': sink.put("\\r", 2); break;
            case '"': sink.put("\\\"", 2); break;
            case '\\': sink.put("\\\\", 2); break;
            default: {
                static const char hex[] = "0123456789abcdef";
                const char escaped[6] = {'\\', 'u', '0', '0', hex[(c >> 4) & 0xF], hex[c & 0xF]};
                sink.put(escaped, 6);
            }
        }
    }
    sink.put('"');
}

void writeScalar(const Json& v, TextSink& out) {
    switch (v.kind) {
        case Json::Null: out.put("null", 4); break;
        case Json::Bool: v.boolean ? out.put("true", 4) : out.put("false", 5); break;
        case Json::Number: out.put(v.text.data(), v.text.size()); break;
        case Json::String: quoteTo(out, v.text); break;
        default: break;
    }
}

// The compact form, or with separator ", " and ": " the one-line form of the
// pretty writer (everything below a value that fits fits too).
template <bool spaced>
void writeFlat(const Json& v, TextSink& out) {
    if (v.kind == Json::Array) {
        out.put('[');
        bool first = true;
        for (const Json& e : v.elements) {
            if (!first) spaced ? out.put(", ", 2) : out.put(',');
            first = false;
            writeFlat<spaced>(e, out);
        }
        out.put(']');
    } else if (v.kind == Json::Object) {
        out.put('{');
        bool first = true;
        for (const Json::Member& m : v.members) {
            if (!first) spaced ? out.put(", ", 2) : out.put(',');
            first = false;
            quoteTo(out, m.first);
            spaced ? out.put(": ", 2) : out.put(':');
            writeFlat<spaced>(m.second, out);
        }
        out.put('}');
    } else {
        writeScalar(v, out);
    }
}

void writePrettyTo(const Json& v, TextSink& out, int indent) {
    const bool array = v.kind == Json::Array;
    if (!array && v.kind != Json::Object) {
        writeScalar(v, out);
        return;
    }
    if (array ? v.elements.empty() : v.members.empty()) {
        out.put(array ? "[]" : "{}", 2);
        return;
    }
    if (v.fitsOneLine()) {
        writeFlat<true>(v, out);
        return;
    }
    out.put(array ? '[' : '{');
    out.put('\n');
    const std::size_t n = array ? v.elements.size() : v.members.size();
    for (std::size_t i = 0; i < n; ++i) {
        out.spaces(std::size_t(indent + 2));
        if (array) {
            writePrettyTo(v.elements[i], out, indent + 2);
        } else {
            quoteTo(out, v.members[i].first);
            out.put(": ", 2);
            writePrettyTo(v.members[i].second, out, indent + 2);
        }
        if (i + 1 < n) out.put(",\n", 2);
        else out.put('\n');
    }
    out.spaces(std::size_t(indent));
    out.put(array ? ']' : '}');
}

}  // namespace

void quoteText(TextSink& sink, std::string_view value) { quoteTo(sink, value); }

void writePrettyText(const Json& value, TextSink& sink, int indent) { writePrettyTo(value, sink, indent); }

void Json::quote(std::string& out, std::string_view value) {
    StringSink sink{out};
    quoteTo(sink, value);
}

bool Json::fitsOneLine() const {
    if (kind == Array) {
        for (const Json& e : elements) {
            if ((e.kind == Array && !e.elements.empty()) || (e.kind == Object && !e.members.empty()))
                return false;
        }
        return true;
    }
    if (kind == Object) {
        for (const Member& m : members) {
            const Json& v = m.second;
            if (v.kind == Object && !v.members.empty()) return false;
            if (v.kind == Array && !v.fitsOneLine()) return false;
        }
        return true;
    }
    return true;
}

void Json::writePretty(std::string& out, int indent) const {
    TextSink sink(out);
    writePrettyTo(*this, sink, indent);
}

void Json::writeCompact(std::string& out) const {
    TextSink sink(out);
    writeFlat<false>(*this, sink);
}

std::string Json::pretty(int indent) const {
    std::string out;
    writePretty(out, indent);
    return out;
}

std::string Json::compact() const {
    std::string out;
    writeCompact(out);
    return out;
}

namespace {

// Most numbers of a project have a few decimals (0.5, -3.5, 1.25, 24). When
// the value reads back from a decimal of at most six significant digits with
// a magnitude from 1e-4 to below 1e6, that decimal is what "%.6g" prints, in
// fixed form; it is found with exact integer arithmetic and written by hand.
// Null when the value needs the general search.
char* sixDigitFixed(double value, char* out) {
    const double magnitude = std::fabs(value);
    if (!(magnitude >= 1e-4 && magnitude < 1e6)) return nullptr;
    for (int decimals = 0; decimals <= 10; ++decimals) {
        // Both factors and the division are exact or correctly rounded, so
        // equality means the decimal reads back to this very value.
        // Half up by hand (a library call costs more than the rest of the
        // step): the product is positive, and from 2^52 on, where adding a
        // half could round, it is past 1e6 either way. A sum rounded up to
        // the next integer only fails the read-back test below.
        const double scaled = double(std::int64_t(magnitude * kExactPowers[decimals] + 0.5));
        if (scaled >= 1e6) return nullptr;
        if (scaled / kExactPowers[decimals] != magnitude) continue;
        char digits[8];
        const auto end = std::to_chars(digits, digits + sizeof digits, std::uint32_t(scaled)).ptr;
        const int length = int(end - digits);
        if (value < 0) *out++ = '-';
        if (decimals == 0) {
            std::memcpy(out, digits, std::size_t(length));
            return out + length;
        }
        const int whole = length - decimals;
        if (whole > 0) {
            std::memcpy(out, digits, std::size_t(whole));
            out += whole;
        } else {
            *out++ = '0';
        }
        *out++ = '.';
        for (int zeros = -whole; zeros > 0; --zeros) *out++ = '0';
        const int from = whole > 0 ? whole : 0;
        std::memcpy(out, digits + from, std::size_t(length - from));
        return out + (length - from);
    }
    return nullptr;
}

}  // namespace

char* writeNumberChars(char* out, double value) {
    if (std::isfinite(value) && value != 0)
        if (char* end = sixDigitFixed(value, out)) return end;
    const std::string text = numberText(value);
    std::memcpy(out, text.data(), text.size());
    return out + text.size();
}

void appendNumber(std::string& out, double value) {
    char buffer[kNumberRoom];
    out.append(buffer, std::size_t(writeNumberChars(buffer, value) - buffer));
}

std::string numberText(double value) {
    if (!std::isfinite(value)) return "0";
    char fixed[24];
    if (value == 0) return std::signbit(value) ? "-0" : "0";
    if (const char* end = sixDigitFixed(value, fixed)) return std::string(fixed, std::size_t(end - fixed));
    // No precision below the shortest round-trip digit count can read back, so
    // the search starts there (but never below 6).
    char buffer[40];
    auto shortest = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    int digits = 0;
    for (const char* p = buffer; p < shortest.ptr && *p != 'e'; ++p)
        if (isDigit(*p)) ++digits;
    for (int precision = digits < 6 ? 6 : digits; precision <= 17; ++precision) {
        auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, precision);
        double back = 0.0;
        auto read = std::from_chars(buffer, result.ptr, back);
        if (read.ec == std::errc() && back == value) return std::string(buffer, result.ptr);
    }
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 17);
    return std::string(buffer, result.ptr);
}

}  // namespace dravkit::sequence
