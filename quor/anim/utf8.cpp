#include "quor/anim/utf8.h"

namespace quor {

namespace {

constexpr std::uint32_t kReplacement = 0xFFFD;

// The length a lead byte announces and the value bits it carries; 0 for a
// byte that cannot begin a sequence.
int leadLength(unsigned char b, std::uint32_t& bits) {
    if (b < 0x80) {
        bits = b;
        return 1;
    }
    if ((b & 0xE0) == 0xC0) {
        bits = b & 0x1F;
        return 2;
    }
    if ((b & 0xF0) == 0xE0) {
        bits = b & 0x0F;
        return 3;
    }
    if ((b & 0xF8) == 0xF0) {
        bits = b & 0x07;
        return 4;
    }
    return 0;
}

}  // namespace

std::vector<std::uint32_t> utf8CodePoints(const std::string& text) {
    std::vector<std::uint32_t> out;
    out.reserve(text.size());
    const size_t n = text.size();
    size_t i = 0;
    while (i < n) {
        std::uint32_t value = 0;
        int length = leadLength(static_cast<unsigned char>(text[i]), value);
        bool good = length > 0 && static_cast<size_t>(length) <= n - i;
        for (int k = 1; good && k < length; ++k) {
            auto c = static_cast<unsigned char>(text[i + k]);
            if ((c & 0xC0) != 0x80)
                good = false;
            else
                value = (value << 6) | (c & 0x3F);
        }
        if (good && value >= 0xD800 && value <= 0xDFFF) good = false;
        if (good && value > 0x10FFFF) good = false;
        if (!good) {
            // Go on at the byte after the lead byte: every later byte is read again.
            out.push_back(kReplacement);
            ++i;
            continue;
        }
        out.push_back(value);
        i += static_cast<size_t>(length);
    }
    return out;
}

std::string utf8FromCodePoints(const std::vector<std::uint32_t>& points) {
    std::string out;
    out.reserve(points.size());
    for (std::uint32_t p : points) {
        if (p < 0x80) {
            out += static_cast<char>(p);
        } else if (p < 0x800) {
            out += static_cast<char>(0xC0 | (p >> 6));
            out += static_cast<char>(0x80 | (p & 0x3F));
        } else if (p <= 0xFFFF) {
            out += static_cast<char>(0xE0 | (p >> 12));
            out += static_cast<char>(0x80 | ((p >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (p & 0x3F));
        } else if (p <= 0x10FFFF) {
            out += static_cast<char>(0xF0 | (p >> 18));
            out += static_cast<char>(0x80 | ((p >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((p >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (p & 0x3F));
        }
    }
    return out;
}

}  // namespace quor
