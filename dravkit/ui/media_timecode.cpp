#include "dravkit/ui/media_timecode.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <numeric>

namespace dravkit::ui {
namespace {

// Counts from files and tools may lie anywhere in 64 bits: products and sums
// are taken in 128 bits and brought back saturated.
using Wide = __int128;

int64_t saturate(Wide v) {
    if (v > Wide(std::numeric_limits<int64_t>::max())) return std::numeric_limits<int64_t>::max();
    if (v < Wide(std::numeric_limits<int64_t>::min())) return std::numeric_limits<int64_t>::min();
    return int64_t(v);
}

bool dropCounting(int32_t base, bool dropFrame) { return dropFrame && base > 0 && base % 30 == 0; }

}  // namespace

std::string formatMediaTimecode(int64_t frames, int32_t base, bool dropFrame) {
    if (base <= 0) return {};
    Wide n = frames < 0 ? 0 : frames;
    char separator = ':';
    if (dropCounting(base, dropFrame)) {
        const Wide d = base / 15;
        const Wide tenMinutes = Wide(base) * 600 - 9 * d;
        const Wide q = n / tenMinutes, r = n % tenMinutes;
        n += 9 * d * q;
        if (r > d) n += d * ((r - d) / (Wide(base) * 60 - d));
        separator = ';';
    }
    const Wide b = base;
    const long long ff = (long long)(n % b), ss = (long long)((n / b) % 60),
                    mm = (long long)((n / (b * 60)) % 60), hh = (long long)((n / (b * 3600)) % 24);
    char out[40];
    std::snprintf(out, sizeof out, "%02lld:%02lld:%02lld%c%02lld", hh, mm, ss, separator, ff);
    return out;
}

bool parseMediaTimecode(const std::string& text, int32_t base, bool dropFrame, int64_t& frames) {
    if (base <= 0) return false;
    long long field[4] = {0, 0, 0, 0};
    std::size_t i = 0;
    for (int f = 0; f < 4; ++f) {
        if (f > 0) {
            if (i >= text.size()) return false;
            const char c = text[i];
            if (c != ':' && c != ';' && c != '.' && c != ',') return false;
            ++i;
        }
        int digits = 0;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            if (++digits > 9) return false;
            field[f] = field[f] * 10 + (text[i] - '0');
            ++i;
        }
        if (digits == 0) return false;
    }
    if (i != text.size()) return false;
    const long long hh = field[0], mm = field[1], ss = field[2], ff = field[3];
    if (mm > 59 || ss > 59 || ff >= base) return false;
    Wide n = ((Wide(hh) * 60 + mm) * 60 + ss) * base + ff;
    if (dropCounting(base, dropFrame)) {
        const Wide m = Wide(hh) * 60 + mm;
        n -= (m - m / 10) * (base / 15);
    }
    if (n > Wide(std::numeric_limits<int64_t>::max())) return false;
    frames = int64_t(n);
    return true;
}

void rationalFrameRate(int64_t num, int64_t den, int32_t& rateNum, int32_t& rateDen) {
    if (num <= 0 || den <= 0) return;
    const double fps = double(num) / double(den);
    const double k = std::nearbyint(fps * 1.001);
    const double f = std::round(fps);
    if (std::fabs(fps - f) > 0.001 && k > 0 && std::fabs(fps - k * 1000 / 1001) < 0.0005) {
        if (k * 1000 > double(std::numeric_limits<int32_t>::max())) return;
        rateNum = int32_t(k) * 1000;
        rateDen = 1001;
        return;
    }
    const int64_t g = std::gcd(num, den);
    const int64_t n = num / g, d = den / g;
    if (n > std::numeric_limits<int32_t>::max() || d > std::numeric_limits<int32_t>::max()) return;
    rateNum = int32_t(n);
    rateDen = int32_t(d);
}

std::string MediaTimecode::text() const { return valid ? formatMediaTimecode(start, base, dropFrame) : std::string(); }

std::string MediaTimecode::textAt(double seconds) const {
    if (!valid) return {};
    int64_t f = start;
    if (rateNum > 0 && rateDen > 0) {
        // NaN and negative times count as the first frame.
        const double s = seconds > 0 ? seconds : 0;
        const double ahead = std::floor(s * rateNum / rateDen + 0.000001);
        const Wide step = ahead >= 9.2e18 ? Wide(std::numeric_limits<int64_t>::max()) : Wide(int64_t(ahead));
        f = saturate(Wide(start) + step);
    }
    return formatMediaTimecode(f, base, dropFrame);
}

std::string MediaTimecode::rateText() const {
    if (!valid || rateNum <= 0 || rateDen <= 0) return {};
    char number[64];
    std::snprintf(number, sizeof number, "%.3f", double(rateNum) / double(rateDen));
    std::string out = number;
    while (!out.empty() && out.back() == '0') out.pop_back();
    if (!out.empty() && out.back() == '.') out.pop_back();
    out += " fps";
    if (dropFrame) out += ", drop-frame";
    return out;
}

int64_t MediaTimecode::frameAt(int64_t frame, int64_t frameRateNum, int64_t frameRateDen) const {
    if (valid && rateNum > 0 && rateDen > 0 && frameRateNum > 0 && frameRateDen > 0) {
        const Wide f = frame > 0 ? frame : 0;
        // At most 2^63 * 2^31 * 2^63 = 2^157 would not fit: the product is
        // bounded first, so that the quotient stays exact where it can be.
        Wide product = f * rateNum;
        const Wide limit = (Wide(1) << 125) / frameRateDen;
        const Wide step = product > limit ? Wide(std::numeric_limits<int64_t>::max())
                                          : product * frameRateDen / (Wide(frameRateNum) * rateDen);
        return saturate(Wide(start) + step);
    }
    return valid ? saturate(Wide(start) + frame) : frame;
}

void MediaTimecode::startAsTime(int64_t& value, int64_t& timescale) const {
    if (!valid) {
        value = 0;
        timescale = 0;
        return;
    }
    value = saturate(Wide(rateDen) * start);
    timescale = rateNum;
}

}  // namespace dravkit::ui
