#include "quor/document/timecode.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <vector>

#include "dravkit/sequence/records.h"

namespace quor {

namespace {

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

bool isDigits(const std::string& s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// Decimal digits to a non-negative number; false when it does not fit.
bool digitsValue(const std::string& s, std::int64_t& out) {
    std::int64_t v = 0;
    for (char c : s) {
        if (__builtin_mul_overflow(v, 10, &v) || __builtin_add_overflow(v, c - '0', &v))
            return false;
    }
    out = v;
    return true;
}

}  // namespace

std::int64_t timecodeShowBase(std::int64_t num, std::int64_t den) {
    // Wide arithmetic: the sum may pass the 64-bit range for absurd rates.
    __int128 d = den > 1 ? den : 1;
    __int128 b = (static_cast<__int128>(num) + den / 2) / d;
    if (b < 1) return 1;
    if (b > kMax) return kMax;
    return static_cast<std::int64_t>(b);
}

std::int64_t timecodeTypeBase(std::int64_t num, std::int64_t den) {
    double fps = den > 0 ? static_cast<double>(num) / static_cast<double>(den) : 25.0;
    double r = std::nearbyint(fps);  // the default rounding mode sends halves to even
    if (!(r >= 1.0)) return 1;
    if (r >= 9.2233720368547758e18) return kMax;
    return static_cast<std::int64_t>(r);
}

std::string formatTimecode(std::int64_t frames, std::int64_t num, std::int64_t den) {
    auto b = static_cast<std::uint64_t>(timecodeShowBase(num, den));
    // The magnitude in unsigned arithmetic, so that the lowest count has one too.
    std::uint64_t m = frames < 0 ? 0 - static_cast<std::uint64_t>(frames)
                                 : static_cast<std::uint64_t>(frames);
    std::uint64_t secs = m / b;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s%02llu:%02llu:%02llu:%02llu", frames < 0 ? "-" : "",
                  static_cast<unsigned long long>(secs / 3600),
                  static_cast<unsigned long long>((secs / 60) % 60),
                  static_cast<unsigned long long>(secs % 60),
                  static_cast<unsigned long long>(m % b));
    return buf;
}

bool parseTimecodeText(const std::string& text, std::int64_t num, std::int64_t den,
                       std::int64_t base, std::int64_t& out) {
    std::string t;
    t.reserve(text.size());
    for (char c : text)
        if (c != ' ') t.push_back(c);
    if (t.empty()) return false;

    if (t[0] == '+' || t[0] == '-') {
        const char* rest = t.c_str() + 1;
        char* end = nullptr;
        errno = 0;
        long long n = std::strtoll(rest, &end, 10);
        if (end == rest || *end != '\0' || errno == ERANGE) return false;
        std::int64_t v;
        bool over = t[0] == '+' ? __builtin_add_overflow(base, n, &v)
                                : __builtin_sub_overflow(base, n, &v);
        if (over) return false;
        out = v;
        return true;
    }

    std::int64_t f[4] = {0, 0, 0, 0};  // HH, MM, SS, FF
    if (t.find(':') != std::string::npos || t.find(';') != std::string::npos) {
        std::vector<std::string> fields(1);
        for (char c : t) {
            if (c == ':' || c == ';')
                fields.emplace_back();
            else
                fields.back().push_back(c);
        }
        if (fields.size() > 4) return false;
        std::size_t skip = 4 - fields.size();
        for (std::size_t i = 0; i < fields.size(); ++i)
            if (!isDigits(fields[i]) || !digitsValue(fields[i], f[skip + i])) return false;
    } else {
        if (!isDigits(t) || t.size() > 8) return false;
        std::string p = std::string(8 - t.size(), '0') + t;
        for (int i = 0; i < 4; ++i) f[i] = (p[2 * i] - '0') * 10 + (p[2 * i + 1] - '0');
    }

    std::int64_t b = timecodeTypeBase(num, den), v;
    if (__builtin_mul_overflow(f[0], 60, &v) || __builtin_add_overflow(v, f[1], &v) ||
        __builtin_mul_overflow(v, 60, &v) || __builtin_add_overflow(v, f[2], &v) ||
        __builtin_mul_overflow(v, b, &v) || __builtin_add_overflow(v, f[3], &v))
        return false;
    out = v;
    return true;
}

std::string formatTimecode(std::int64_t frames, const dravkit::sequence::Rate& rate) {
    return formatTimecode(frames, rate.num, rate.den);
}

bool parseTimecodeText(const std::string& text, const dravkit::sequence::Rate& rate,
                       std::int64_t base, std::int64_t& out) {
    return parseTimecodeText(text, rate.num, rate.den, base, out);
}

}  // namespace quor
