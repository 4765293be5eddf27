#include "cadrell/json.h"

#include <cctype>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>
#include <locale.h>
#include <vector>

#include "dravkit/sequence/record_writers.h"
#include "dravkit/sequence/utf8.h"

namespace cadrell {

namespace {

// Containers nest at most 65 deep: the top value is depth 0.
constexpr int kMaxDepth = 64;

struct Failure {
    std::size_t at;
    std::string reason;
};

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

locale_t classicLocale() {
    static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    return c;
}

// What strtod would read from p, in the "C" locale. The common decimal forms
// go through from_chars, which takes the same texts and rounds the same way
// without a copy; hexadecimal forms and out-of-range values fall back to
// strtod_l on a terminated copy. Returns the bytes consumed, 0 for none.
std::size_t readNumber(const char* p, const char* end, double& value) {
    const char* digits = p + (p < end && *p == '-');
    const bool hex = end - digits >= 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X');
    if (!hex) {
        auto result = std::from_chars(p, end, value);
        if (result.ec == std::errc()) return std::size_t(result.ptr - p);
        if (result.ec == std::errc::invalid_argument) return 0;
    }
    // Every byte strtod may take in any of its forms; it stops where it must.
    const char* q = p;
    while (q < end && (std::isalnum(static_cast<unsigned char>(*q)) || *q == '.' || *q == '+' || *q == '-' ||
                       *q == '(' || *q == ')' || *q == '_'))
        ++q;
    const std::string copy(p, q);
    char* stop = nullptr;
    value = strtod_l(copy.c_str(), &stop, classicLocale());
    return std::size_t(stop - copy.c_str());
}

class Reader {
public:
    explicit Reader(std::string_view text) : p_(text.data()), n_(text.size()) {}

    void document(Json& out) {
        value(out, 0);
        skipSpace();
        if (pos_ != n_) fail(pos_, "text after the end of the document");
    }

    std::size_t position() const { return pos_; }

private:
    [[noreturn]] void fail(std::size_t at, std::string reason) { throw Failure{at, std::move(reason)}; }
    [[noreturn]] void failChar(std::size_t at, const char* format, char c) {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, format, c);
        fail(at, buffer);
    }

    void skipSpace() {
        while (pos_ < n_ && isSpace(p_[pos_])) ++pos_;
    }
    bool accept(char c) {
        skipSpace();
        if (pos_ < n_ && p_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }
    void expect(char c) {
        if (!accept(c)) failChar(pos_, "'%c' expected", c);
    }
    bool literal(const char* word, std::size_t length) {
        if (n_ - pos_ < length || std::memcmp(p_ + pos_, word, length) != 0) return false;
        pos_ += length;
        return true;
    }

    void value(Json& out, int depth) {
        if (depth > kMaxDepth) fail(pos_, "nested too deeply");
        skipSpace();
        if (pos_ >= n_) fail(pos_, "unexpected end");
        const char c = p_[pos_];
        switch (c) {
            case '{': object(out, depth); return;
            case '[': array(out, depth); return;
            case '"':
                ++pos_;
                out.kind = Json::String;
                string(out.text);
                return;
            case 't':
            case 'f':
            case 'n':
                if (literal("true", 4)) {
                    out.kind = Json::Bool;
                    out.boolean = true;
                    return;
                }
                if (literal("false", 5)) {
                    out.kind = Json::Bool;
                    return;
                }
                if (literal("null", 4)) return;
                break;
            default:
                if (c == '-' || (c >= '0' && c <= '9')) {
                    number(out);
                    return;
                }
        }
        failChar(pos_, "unexpected '%c'", c);
    }

    void number(Json& out) {
        double v = 0;
        const std::size_t used = readNumber(p_ + pos_, p_ + n_, v);
        if (used == 0 || !std::isfinite(v)) fail(pos_, "invalid number");
        out.kind = Json::Number;
        out.number = v;
        out.text.assign(p_ + pos_, used);
        pos_ += used;
    }

    // Four hex digits after a u; pos_ is at the first.
    std::uint32_t hex4() {
        if (n_ - pos_ < 4) fail(pos_, "short \\u escape");
        std::uint32_t unit = 0;
        for (int i = 0; i < 4; ++i) {
            const int d = hexDigit(p_[pos_++]);
            if (d < 0) fail(pos_, "invalid \\u escape");
            unit = unit << 4 | std::uint32_t(d);
        }
        return unit;
    }

    // After the opening quote.
    void string(std::string& out) {
        out.clear();
        while (true) {
            const std::size_t run = pos_;
            while (pos_ < n_ && p_[pos_] != '"' && p_[pos_] != '\\') ++pos_;
            out.append(p_ + run, pos_ - run);
            if (pos_ >= n_) fail(n_, "unterminated string");
            if (p_[pos_++] == '"') return;
            if (pos_ >= n_) fail(n_, "unterminated escape");
            const char e = p_[pos_++];
            if (const int byte = dravkit::sequence::escapedByte(e); byte >= 0) {
                out.push_back(char(byte));
                continue;
            }
            switch (e) {
                case 'u': {
                    std::uint32_t cp = hex4();
                    // A pair only when the partner really is a low surrogate;
                    // otherwise both escapes stand for themselves.
                    if (cp >= 0xD800 && cp <= 0xDBFF && n_ - pos_ >= 6 && p_[pos_] == '\\' && p_[pos_ + 1] == 'u') {
                        const std::size_t back = pos_;
                        pos_ += 2;
                        const std::uint32_t low = hex4();
                        if (low >= 0xDC00 && low <= 0xDFFF) cp = 0x10000 + (cp - 0xD800) * 0x400 + (low - 0xDC00);
                        else pos_ = back;
                    }
                    dravkit::sequence::appendUtf8(out, cp);
                    break;
                }
                default: fail(pos_, "invalid escape");
            }
        }
    }

    // Members and elements gather on the reader's stacks and move into a
    // vector of the exact size when their container closes.
    void object(Json& out, int depth) {
        ++pos_;
        out.kind = Json::Object;
        if (accept('}')) return;
        const std::size_t base = members_.size();
        while (true) {
            skipSpace();
            if (pos_ >= n_ || p_[pos_] != '"') fail(pos_, "a key in quotes expected");
            ++pos_;
            members_.emplace_back();
            string(members_.back().first);
            expect(':');
            Json member;
            value(member, depth + 1);
            members_.back().second = std::move(member);
            if (!accept(',')) break;
        }
        expect('}');
        auto first = members_.begin() + std::ptrdiff_t(base);
        out.members.reserve(std::size_t(members_.end() - first));
        std::move(first, members_.end(), std::back_inserter(out.members));
        members_.erase(first, members_.end());
    }

    void array(Json& out, int depth) {
        ++pos_;
        out.kind = Json::Array;
        if (accept(']')) return;
        const std::size_t base = elements_.size();
        do {
            Json element;
            value(element, depth + 1);
            elements_.push_back(std::move(element));
        } while (accept(','));
        expect(']');
        auto first = elements_.begin() + std::ptrdiff_t(base);
        out.elements.reserve(std::size_t(elements_.end() - first));
        std::move(first, elements_.end(), std::back_inserter(out.elements));
        elements_.erase(first, elements_.end());
    }

    const char* p_;
    std::size_t n_;
    std::size_t pos_ = 0;
    std::vector<Json> elements_;
    std::vector<Json::Member> members_;
};

bool isUnsignedLiteral(const std::string& text) {
    if (text.empty()) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

// Truncated toward zero and held to [low, high]; both bounds are exact doubles.
template <class T>
T clampedTruncation(double v, T low, T high) {
    if (!(v > double(low))) return low;  // also NaN, which the reader never makes
    if (v >= double(high)) return high;
    return T(v);
}

}  // namespace

bool parseJson(std::string_view text, Json& value, std::string& error) {
    Reader reader(text);
    Json out;
    try {
        reader.document(out);
    } catch (const Failure& f) {
        std::size_t line = 1, column = 1;
        for (std::size_t i = 0; i < f.at && i < text.size(); ++i) {
            if (text[i] == '\n') {
                ++line;
                column = 1;
            } else {
                ++column;
            }
        }
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "JSON line %zu column %zu: ", line, column);
        error = buffer + f.reason;
        return false;
    }
    value = std::move(out);
    return true;
}

double numberOr(const Json* value, double fallback) {
    return value && value->kind == Json::Number ? value->number : fallback;
}

std::optional<double> optionalNumber(const Json* value) {
    if (value && value->kind == Json::Number) return value->number;
    return std::nullopt;
}

bool boolOr(const Json* value, bool fallback) { return value && value->kind == Json::Bool ? value->boolean : fallback; }

std::string stringOr(const Json* value, const std::string& fallback) {
    return value && value->kind == Json::String ? value->text : fallback;
}

int64_t int64Or(const Json* value, int64_t fallback) {
    if (!value || value->kind != Json::Number) return fallback;
    const std::string& t = value->text;
    int64_t exact = 0;
    const bool negative = !t.empty() && t[0] == '-';
    if (isUnsignedLiteral(negative ? t.substr(1) : t)) {
        auto r = std::from_chars(t.data(), t.data() + t.size(), exact);
        if (r.ec == std::errc() && r.ptr == t.data() + t.size()) return exact;
        return negative ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
    }
    return clampedTruncation<int64_t>(value->number, std::numeric_limits<int64_t>::min(),
                                      std::numeric_limits<int64_t>::max());
}

int32_t intOr(const Json* value, int32_t fallback) {
    if (!value || value->kind != Json::Number) return fallback;
    return clampedTruncation<int32_t>(value->number, std::numeric_limits<int32_t>::min(),
                                      std::numeric_limits<int32_t>::max());
}

int32_t roundedIntOr(const Json* value, int32_t fallback) {
    if (!value || value->kind != Json::Number) return fallback;
    return clampedTruncation<int32_t>(std::round(value->number), std::numeric_limits<int32_t>::min(),
                                      std::numeric_limits<int32_t>::max());
}

uint64_t seedOr(const Json* value, uint64_t fallback) {
    if (!value || value->kind != Json::Number) return fallback;
    constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
    const std::string& t = value->text;
    if (isUnsignedLiteral(t)) {
        uint64_t exact = 0;
        auto r = std::from_chars(t.data(), t.data() + t.size(), exact);
        return r.ec == std::errc() ? exact : kMax;
    }
    const double v = value->number;
    if (!(v > 0)) return 0;
    if (v >= 18446744073709551616.0) return kMax;
    return uint64_t(v);
}

void appendQuoted(std::string& out, std::string_view text) {
    static const char kHex[] = "0123456789abcdef";
    out.push_back('"');
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end) {
        const char* run = p;
        while (p < end && !dravkit::sequence::kQuote.escape[static_cast<unsigned char>(*p)]) ++p;
        out.append(run, p);
        if (p == end) break;
        const char c = *p++;
        if (c == '"') out += "\\\"";
        else if (c == '\\') out += "\\\\";
        else if (c == '\n') out += "\\n";
        else if (c == '\t') out += "\\t";
        else {
            const char escaped[6] = {'\\', 'u', '0', '0', kHex[(c >> 4) & 0xF], kHex[c & 0xF]};
            out.append(escaped, 6);
        }
    }
    out.push_back('"');
}

std::string jsonQuote(std::string_view text) {
    std::string out;
    appendQuoted(out, text);
    return out;
}

void appendNumber(std::string& out, double value) {
    if (!std::isfinite(value)) out += "null";
    else dravkit::sequence::appendNumber(out, value);
}

std::string jsonNumber(double value) {
    std::string out;
    appendNumber(out, value);
    return out;
}

}  // namespace cadrell
