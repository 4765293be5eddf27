#include "quor/viewer/scope_analysis.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace quor {

namespace {

constexpr int kBins = 768;  // 256 levels of each of three channels
constexpr int kRows = 256;  // image height
constexpr std::uint16_t kFull = 65535;

struct Colour {
    float r = 0, g = 0, b = 0;
    float largest() const { return std::max(r, std::max(g, b)); }
    float smallest() const { return std::min(r, std::min(g, b)); }
};

// Halves away from zero, as lround, without the library call (|x| stays small here).
long roundHalfAway(float x) { return long(x + (x >= 0 ? 0.5f : -0.5f)); }

std::uint8_t toByte(float c) { return static_cast<std::uint8_t>(int(std::clamp(c, 0.0f, 1.0f) * 255 + 0.5f)); }

// Colours brighter than 1 fade towards white instead of clipping; alpha is
// the largest byte, so the stored pixel is premultiplied.
void store(Colour c, std::uint8_t* px) {
    const float v = c.largest();
    if (v > 1) {
        const float w = (v - 1) / (v - 1 + 0.35f);
        c = {c.r / v * (1 - w) + w, c.g / v * (1 - w) + w, c.b / v * (1 - w) + w};
    }
    px[0] = toByte(c.r);
    px[1] = toByte(c.g);
    px[2] = toByte(c.b);
    px[3] = std::max(px[0], std::max(px[1], px[2]));
}

void levelStats(const std::uint64_t sums[3], const std::uint64_t over[3], int width, int height, ScopeStats& stats) {
    const double n = std::max<double>(double(width) * height, 1);
    stats.meanRed = double(sums[0]) / n * 100 / 255;
    stats.meanGreen = double(sums[1]) / n * 100 / 255;
    stats.meanBlue = double(sums[2]) / n * 100 / 255;
    stats.overRed = double(over[0]) / n;
    stats.overGreen = double(over[1]) / n;
    stats.overBlue = double(over[2]) / n;
    stats.width = width;
    stats.height = height;
}

}  // namespace

const char* scopeKindName(int kind) {
    switch (kind) {
    case kParadeScope: return "RGB Parade";
    case kHistogramScope: return "Histogram";
    case kVectorscope: return "Vectorscope";
    default: return "Waveform";
    }
}

double clampScopeGain(double gain) {
    if (!std::isfinite(gain)) return 1;
    return std::clamp(gain, 0.25, 8.0);
}

double stepScopeGain(double gain, int steps) {
    const long k = std::clamp(std::lround(2 * std::log2(clampScopeGain(gain))) + steps, -4L, 6L);
    return std::pow(2.0, double(k) / 2);
}

std::string scopeGainLabel(double gain) {
    char text[32];
    if (gain >= 1.95)
        std::snprintf(text, sizeof text, "\xC3\x97%.*f", std::fabs(gain - std::round(gain)) < 0.05 ? 0 : 1, gain);
    else if (gain >= 0.995)
        std::snprintf(text, sizeof text, "\xC3\x97%.*f", std::fabs(gain - 1) < 0.05 ? 0 : 1, gain);
    else
        std::snprintf(text, sizeof text, "\xC3\x97%.2g", gain);
    return text;
}

void countLevels(const std::uint8_t* pixels, int width, int height, std::vector<std::uint16_t>& counts,
                 ScopeStats& stats) {
    counts.assign(std::size_t(std::max(width, 0)) * kBins, 0);
    // Sixteen columns at a time keep their tables in cache while the rows pass.
    for (int x0 = 0; x0 < width; x0 += 16) {
        const int x1 = std::min(x0 + 16, width);
        for (int y = 0; y < height; ++y) {
            const std::uint8_t* px = pixels + (std::size_t(y) * width + x0) * 4;
            std::uint16_t* column = counts.data() + std::size_t(x0) * kBins;
            for (int x = x0; x < x1; ++x, px += 4, column += kBins) {
                ++column[px[0]];
                ++column[256 + px[1]];
                ++column[512 + px[2]];
            }
        }
    }
    // The means and the share over 75 % come from the counts, not from every pixel again.
    std::uint64_t sums[3] = {0, 0, 0}, over[3] = {0, 0, 0};
    for (int x = 0; x < width; ++x) {
        const std::uint16_t* column = counts.data() + std::size_t(x) * kBins;
        for (int ch = 0; ch < 3; ++ch) {
            std::uint32_t sum = 0, high = 0;
            for (int k = 0; k < 256; ++k) {
                sum += std::uint32_t(k) * column[ch * 256 + k];
                high += k >= 192 ? column[ch * 256 + k] : 0u;
            }
            sums[ch] += sum;
            over[ch] += high;
        }
    }
    levelStats(sums, over, width, height, stats);
}

int countParade(const std::uint8_t* pixels, int width, int height, std::vector<std::uint16_t>& counts,
                std::int64_t& rows, ScopeStats& stats) {
    thread_local std::vector<std::uint16_t> levels;
    countLevels(pixels, width, height, levels, stats);
    const int c = std::max(width / 3, 1);
    counts.assign(std::size_t(3) * c * kBins, 0);
    for (int j = 0; j < 3 * c; ++j) {
        const int channel = j / c, slot = j % c;
        const int from = int(std::int64_t(width) * slot / c);
        const int to = std::max(int(std::int64_t(width) * (slot + 1) / c), from + 1);
        std::uint16_t* out = counts.data() + std::size_t(j) * kBins + channel * 256;
        for (int x = from; x < std::min(to, width); ++x) {
            const std::uint16_t* in = levels.data() + std::size_t(x) * kBins + channel * 256;
            for (int k = 0; k < 256; ++k) out[k] = std::uint16_t(std::min<int>(out[k] + in[k], kFull));
        }
    }
    rows = std::int64_t(height) * std::max(width / c, 1);
    return 3 * c;
}

namespace {

// Each channel's share of Cb and Cr by code value, so a pixel costs three adds each.
struct ChromaTables {
    float cb[3][256], cr[3][256];
    ChromaTables() {
        const double luma[3] = {0.2126, 0.7152, 0.0722};
        for (int v = 0; v < 256; ++v)
            for (int ch = 0; ch < 3; ++ch) {
                const double c = v / 255.0, y = luma[ch] * c;
                cb[ch][v] = float(((ch == 2 ? c : 0) - y) / 1.8556);
                cr[ch][v] = float(((ch == 0 ? c : 0) - y) / 1.5748);
            }
    }
};

}  // namespace

void countChroma(const std::uint8_t* pixels, int width, int height, std::vector<std::uint16_t>& counts,
                 ScopeStats& stats) {
    static const ChromaTables t;
    counts.assign(256 * 256, 0);
    std::uint64_t sums[3] = {0, 0, 0}, over[3] = {0, 0, 0};
    double chroma = 0;
    const int w = std::max(width, 0), h = std::max(height, 0);
    const auto bin = [&t](const std::uint8_t* px, float& length) {
        const float cb = t.cb[0][px[0]] + t.cb[1][px[1]] + t.cb[2][px[2]];
        const float cr = t.cr[0][px[0]] + t.cr[1][px[1]] + t.cr[2][px[2]];
        length = std::sqrt(cb * cb + cr * cr);
        const long column = std::clamp(roundHalfAway(cb * 254 + 127.5f), 0L, 255L);
        const long row = std::clamp(roundHalfAway(127.5f - cr * 254), 0L, 255L);
        return std::size_t(row) * 256 + std::size_t(column);
    };
    for (int y = 0; y < h; ++y) {
        // A row's sums in single precision, added up in double.
        float rowChroma[2] = {0, 0};
        std::uint32_t rowSums[3] = {0, 0, 0};
        const std::uint8_t* px = pixels + std::size_t(y) * w * 4;
        for (int x = 0; x < w; ++x, px += 4) {
            float length = 0;
            std::uint16_t& count = counts[bin(px, length)];
            count = std::uint16_t(count + (count < kFull));
            rowChroma[x & 1] += length;
            rowSums[0] += px[0];
            rowSums[1] += px[1];
            rowSums[2] += px[2];
        }
        for (int c = 0; c < 3; ++c) sums[c] += rowSums[c];
        chroma += double(rowChroma[0]) + double(rowChroma[1]);
    }
    const std::size_t n = std::size_t(w) * std::size_t(h);
    levelStats(sums, over, width, height, stats);
    const double count = std::max<double>(double(n), 1);
    stats.meanChroma = chroma / count;
    // Cb and Cr are linear in the channels: their means come from the channels' means.
    const double r = double(sums[0]) / count / 255, g = double(sums[1]) / count / 255,
                 b = double(sums[2]) / count / 255;
    const double y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
    double hue = std::atan2((r - y) / 1.5748, (b - y) / 1.8556) * 180 / M_PI;
    if (hue < 0) hue += 360;
    stats.meanHue = hue;
}

void renderWaveform(const std::vector<std::uint16_t>& counts, int columns, std::int64_t rows, double gain,
                    std::vector<std::uint8_t>& image, ScopeStats& stats) {
    image.assign(std::size_t(std::max(columns, 0)) * kRows * 4, 0);
    if (columns <= 0 || counts.size() < std::size_t(columns) * kBins) return;
    rows = std::max<std::int64_t>(rows, 1);

    // Smoothed with weights 1 2 1 down each column, then across columns.
    // Scratch kept by the thread: every entry is written before it is read.
    thread_local std::vector<std::uint32_t> down, smooth;
    down.resize(std::size_t(columns) * kBins);
    smooth.resize(std::size_t(columns) * kBins);
    for (int x = 0; x < columns; ++x)
        for (int ch = 0; ch < 3; ++ch) {
            const std::uint16_t* c = counts.data() + std::size_t(x) * kBins + ch * 256;
            std::uint32_t* s = down.data() + std::size_t(x) * kBins + ch * 256;
            s[0] = 3u * c[0] + c[1];
            for (int k = 1; k < 255; ++k) s[k] = c[k - 1] + 2u * c[k] + c[k + 1];
            s[255] = 3u * c[255] + c[254];
        }
    for (int x = 0; x < columns; ++x) {
        const std::uint32_t* left = down.data() + std::size_t(std::max(x - 1, 0)) * kBins;
        const std::uint32_t* mid = down.data() + std::size_t(x) * kBins;
        const std::uint32_t* right = down.data() + std::size_t(std::min(x + 1, columns - 1)) * kBins;
        std::uint32_t* out = smooth.data() + std::size_t(x) * kBins;
        for (int k = 0; k < kBins; ++k) out[k] = left[k] + 2 * mid[k] + right[k];
    }

    // Brightness by smoothed count, looked up per trace colour.
    // Kept while the rows and the gain stay the same.
    const std::size_t entries = std::size_t(16 * rows) + 1;
    thread_local std::vector<Colour> tables[3];
    thread_local std::int64_t tableRows = -1;
    thread_local double tableGain = 0;
    static const Colour kTrace[3] = {{0.8f, 0.08f, 0.04f}, {0.1f, 0.72f, 0.06f}, {0.1f, 0.2f, 0.9f}};
    if (tableRows != rows || tableGain != gain) {
        const double scale = gain * 64 / double(rows), norm = 1 / std::log1p(24.0);
        for (int ch = 0; ch < 3; ++ch) tables[ch].resize(entries);
        for (std::size_t i = 0; i < entries; ++i) {
            const float b = float(std::log1p(double(i) * scale) * norm);
            for (int ch = 0; ch < 3; ++ch) tables[ch][i] = {kTrace[ch].r * b, kTrace[ch].g * b, kTrace[ch].b * b};
        }
        tableRows = rows;
        tableGain = gain;
    }

    std::int64_t lit = 0, white = 0;
    double light = 0;
    for (int x = 0; x < columns; ++x) {
        const std::uint32_t* s = smooth.data() + std::size_t(x) * kBins;
        for (int level = 0; level < 256; ++level) {
            const std::uint32_t n[3] = {s[level], s[256 + level], s[512 + level]};
            if (!(n[0] | n[1] | n[2])) continue;
            Colour c;
            for (int ch = 0; ch < 3; ++ch) {
                const Colour& t = tables[ch][std::min<std::size_t>(n[ch], entries - 1)];
                c.r += t.r, c.g += t.g, c.b += t.b;
            }
            std::uint8_t* px = image.data() + (std::size_t(255 - level) * columns + x) * 4;
            store(c, px);
            if (px[3] < 8) continue;
            ++lit;
            const float v = c.largest();
            light += std::min(v, 1.0f);
            const Colour shown{px[0] / 255.0f, px[1] / 255.0f, px[2] / 255.0f};
            white += shown.largest() >= 0.75f && shown.smallest() >= 0.8f * shown.largest();
        }
    }
    stats.lit = double(lit) / (double(columns) * kRows);
    stats.white = lit ? double(white) / double(lit) : 0;
    stats.meanLight = lit ? light / double(lit) : 0;
    stats.gain = gain;
}

void renderHistogram(const std::vector<std::uint16_t>& counts, int columns, double gain,
                     std::vector<std::uint8_t>& image, ScopeStats& stats) {
    image.assign(std::size_t(std::max(columns, 0)) * kRows * 4, 0);
    if (columns <= 0 || counts.size() < std::size_t(columns) * kBins) return;
    std::array<std::uint64_t, kBins> totals{};
    for (int x = 0; x < columns; ++x)
        for (int k = 0; k < kBins; ++k) totals[k] += counts[std::size_t(x) * kBins + k];
    // Levels 0 and 255 never set the scale: clipped blacks and whites would flatten the rest.
    std::uint64_t peak = 1;
    for (int ch = 0; ch < 3; ++ch)
        for (int level = 1; level <= 254; ++level) peak = std::max(peak, totals[ch * 256 + level]);

    // A pixel shows one of eight mixes of the three bars: made once each.
    static const Colour kBar[3] = {{0.736f, 0.0736f, 0.0368f}, {0.092f, 0.6624f, 0.0552f}, {0.092f, 0.184f, 0.828f}};
    std::uint8_t mixes[8][4] = {};
    for (int mask = 1; mask < 8; ++mask) {
        Colour c;
        for (int ch = 0; ch < 3; ++ch)
            if (mask & (1 << ch)) c.r += kBar[ch].r, c.g += kBar[ch].g, c.b += kBar[ch].b;
        store(c, mixes[mask]);
    }
    std::int64_t lit = 0;
    for (int x = 0; x < columns; ++x) {
        const int level = std::min(int(std::int64_t(x) * 256 / columns), 255);
        long bar[3];
        for (int ch = 0; ch < 3; ++ch)
            bar[ch] = totals[ch * 256 + level] > 0
                          ? std::lround(std::clamp(double(totals[ch * 256 + level]) / double(peak) * gain, 0.0, 1.0) *
                                        255)
                          : -1;
        for (int j = 0; j <= std::max(bar[0], std::max(bar[1], bar[2])); ++j) {
            const int mask = (j <= bar[0]) | (j <= bar[1]) << 1 | (j <= bar[2]) << 2;
            std::memcpy(image.data() + (std::size_t(255 - j) * columns + x) * 4, mixes[mask], 4);
            ++lit;
        }
    }
    stats.lit = double(lit) / (double(columns) * kRows);
    stats.gain = gain;
}

void renderVectorscope(const std::vector<std::uint16_t>& counts, std::int64_t pixels, double gain,
                       std::vector<std::uint8_t>& image, ScopeStats& stats) {
    image.assign(std::size_t(256) * kRows * 4, 0);
    if (counts.size() < 256 * 256) return;
    const double norm = 1 / std::log1p(2 * std::max(double(pixels) / 500, 4.0));
    std::int64_t lit = 0;
    double light = 0;
    for (int j = 0; j < 256; ++j)
        for (int k = 0; k < 256; ++k) {
            const std::uint16_t n = counts[std::size_t(j) * 256 + k];
            if (!n) continue;
            const float b = float(std::log1p(2 * double(n) * gain) * norm);
            // The bin's own hue at a luma of 0.55.
            const double cr = (127.5 - j) / 254, cb = (k - 127.5) / 254;
            const double r = 0.55 + 1.5748 * cr, bl = 0.55 + 1.8556 * cb;
            const double g = (0.55 - 0.2126 * r - 0.0722 * bl) / 0.7152;
            const auto lift = [b](double channel) { return float(std::clamp(channel, 0.0, 1.0) * 0.5 + 0.5) * b; };
            const Colour c{lift(r), lift(g), lift(bl)};
            std::uint8_t* px = image.data() + (std::size_t(j) * 256 + k) * 4;
            store(c, px);
            if (px[3] < 8) continue;
            ++lit;
            light += std::min(c.largest(), 1.0f);
        }
    stats.lit = double(lit) / 65536.0;
    stats.meanLight = lit ? light / double(lit) : 0;
    stats.gain = gain;
}

int renderScopeImage(int kind, ScopeResult& result, double gain) {
    switch (kind) {
    case kHistogramScope: renderHistogram(result.counts, result.columns, gain, result.image, result.stats); break;
    case kVectorscope:
        renderVectorscope(result.counts, result.rows, gain, result.image, result.stats);
        return result.textureWidth = 256;
    default: renderWaveform(result.counts, result.columns, result.rows, gain, result.image, result.stats); break;
    }
    return result.textureWidth = result.columns;
}

void analyseScope(int kind, const std::uint8_t* pixels, int width, int height, double gain, ScopeResult& result) {
    result.stats = ScopeStats{};
    switch (kind) {
    case kParadeScope:
        result.columns = countParade(pixels, width, height, result.counts, result.rows, result.stats);
        break;
    case kVectorscope:
        countChroma(pixels, width, height, result.counts, result.stats);
        result.columns = 256;
        result.rows = std::int64_t(width) * height;
        break;
    default:
        countLevels(pixels, width, height, result.counts, result.stats);
        result.columns = width;
        result.rows = height;
        break;
    }
    renderScopeImage(kind, result, gain);
}

std::uint64_t countsFingerprint(const std::vector<std::uint16_t>& counts) {
    if (counts.empty()) return 0;
    std::uint64_t value = 0x14650fb0739d0383ull;
    for (std::uint16_t c : counts) value = (value ^ c) * 0x100000001b3ull;
    return value;
}

}  // namespace quor
