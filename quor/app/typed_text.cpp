#include "quor/app/typed_text.h"

#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <locale.h>

namespace quor {
namespace {

// strtod follows LC_NUMERIC; users type decimal points whatever their locale.
locale_t cLocale() {
    static const locale_t loc = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return loc;
}

struct DoubleRead {
    double value = 0;
    std::size_t used = 0;  // characters taken, 0 when no number
    bool overflow = false;
};

DoubleRead scanDouble(std::string_view text) {
    const std::string s(text);
    char* end = nullptr;
    errno = 0;
    DoubleRead r;
    r.value = strtod_l(s.c_str(), &end, cLocale());
    r.used = std::size_t(end - s.c_str());
    r.overflow = errno == ERANGE;
    return r;
}

struct IntRead {
    long long value = 0;
    std::size_t used = 0;
    bool overflow = false;
};

IntRead scanInt(std::string_view text) {
    const std::string s(text);
    char* end = nullptr;
    errno = 0;
    IntRead r;
    r.value = std::strtoll(s.c_str(), &end, 10);
    r.used = std::size_t(end - s.c_str());
    r.overflow = errno == ERANGE || r.value < INT_MIN || r.value > INT_MAX;
    return r;
}

}  // namespace

std::optional<double> readWholeDouble(std::string_view text) {
    const DoubleRead r = scanDouble(text);
    if (r.used == 0 || r.used != text.size() || r.overflow) return std::nullopt;
    return r.value;
}

std::optional<int> readWholeInt(std::string_view text) {
    const IntRead r = scanInt(text);
    if (r.used == 0 || r.used != text.size() || r.overflow) return std::nullopt;
    return int(r.value);
}

double readLeadingDouble(std::string_view text) {
    const DoubleRead r = scanDouble(text);
    return r.used == 0 ? 0.0 : r.value;
}

int readLeadingInt(std::string_view text) {
    const IntRead r = scanInt(text);
    if (r.used == 0) return 0;
    if (r.value < INT_MIN) return INT_MIN;
    if (r.value > INT_MAX) return INT_MAX;
    return int(r.value);
}

std::optional<int> readIntAt(std::string_view text, std::size_t& pos) {
    if (pos > text.size()) return std::nullopt;
    const IntRead r = scanInt(text.substr(pos));
    if (r.used == 0 || r.overflow) return std::nullopt;
    pos += r.used;
    return int(r.value);
}

std::string formatG(double value) {
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 6);
    return std::string(buf, res.ptr);
}

std::string absoluteNormalPath(std::string_view path) {
    std::error_code ec;
    const std::filesystem::path abs = std::filesystem::absolute(std::filesystem::path(path), ec);
    if (ec) return std::string(path);
    return abs.lexically_normal().string();
}

std::vector<std::string> commaPieces(std::string_view text) {
    std::vector<std::string> pieces;
    std::size_t begin = 0;
    while (begin <= text.size()) {
        std::size_t end = text.find(',', begin);
        if (end == std::string_view::npos) end = text.size();
        if (end > begin) pieces.emplace_back(text.substr(begin, end - begin));
        begin = end + 1;
    }
    return pieces;
}

}  // namespace quor
