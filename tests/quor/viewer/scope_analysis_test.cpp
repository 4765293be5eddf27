// The scopes' counting and rendering of known pictures, and their gain steps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#include "quor/viewer/scope_analysis.h"

namespace quor {
namespace {

struct Rgb {
    std::uint8_t r, g, b;
};

// A picture of vertical bars of the given colours, each `barWidth` wide.
std::vector<std::uint8_t> bars(const std::vector<Rgb>& colours, int barWidth, int height) {
    const int width = int(colours.size()) * barWidth;
    std::vector<std::uint8_t> px(std::size_t(width) * height * 4, 255);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const Rgb& c = colours[std::size_t(x / barWidth)];
            std::uint8_t* p = px.data() + (std::size_t(y) * width + x) * 4;
            p[0] = c.r, p[1] = c.g, p[2] = c.b;
        }
    return px;
}

std::uint8_t alphaAt(const ScopeResult& r, int x, int row) {
    return r.image[(std::size_t(row) * r.textureWidth + x) * 4 + 3];
}

TEST(ScopeGain, ClampsStepsAndLabels) {
    EXPECT_EQ(clampScopeGain(NAN), 1);
    EXPECT_EQ(clampScopeGain(0.1), 0.25);
    EXPECT_EQ(clampScopeGain(20), 8);
    const struct {
        double gain;
        int steps;
        double want;
    } steps[] = {{1, 1, std::sqrt(2.0)}, {8, 1, 8}, {0.3, -1, 0.25}, {1, 100, 8}, {NAN, -2, 0.5}};
    for (const auto& s : steps) EXPECT_NEAR(stepScopeGain(s.gain, s.steps), s.want, 1e-9) << s.gain << " " << s.steps;

    // All eleven steps, from x0.25 to x8.
    const char* const labels[] = {"\xC3\x97" "0.25", "\xC3\x97" "0.35", "\xC3\x97" "0.5", "\xC3\x97" "0.71",
                                  "\xC3\x97" "1",    "\xC3\x97" "1.4",  "\xC3\x97" "2",   "\xC3\x97" "2.8",
                                  "\xC3\x97" "4",    "\xC3\x97" "5.7",  "\xC3\x97" "8"};
    for (int k = -4; k <= 6; ++k) EXPECT_EQ(scopeGainLabel(std::pow(2.0, k / 2.0)), labels[k + 4]) << k;
}

TEST(ScopeAnalysis, WaveformPlacesEachColumnsLevelsAndMeasuresThem) {
    // Left half at code 64, right half at 192 (over 75 %).
    const std::vector<std::uint8_t> px = bars({{64, 64, 64}, {192, 192, 192}}, 8, 10);
    ScopeResult r;
    analyseScope(kWaveformScope, px.data(), 16, 10, 1, r);
    EXPECT_EQ(r.columns, 16);
    EXPECT_EQ(r.textureWidth, 16);
    EXPECT_EQ(r.counts[64], 10);                    // column 0, red at 64
    EXPECT_EQ(r.counts[15 * 768 + 512 + 192], 10);  // column 15, blue at 192
    EXPECT_GT(alphaAt(r, 0, 255 - 64), 0);
    EXPECT_EQ(alphaAt(r, 0, 255 - 192), 0);
    EXPECT_GT(alphaAt(r, 15, 255 - 192), 0);
    EXPECT_NEAR(r.stats.meanRed, 128.0 / 255 * 100, 1e-9);
    EXPECT_DOUBLE_EQ(r.stats.overGreen, 0.5);
    EXPECT_EQ(r.stats.width, 16);
    EXPECT_GT(r.stats.lit, 0);
    EXPECT_GT(r.stats.white, 0);  // the three traces meet as grey-white
    // Premultiplied: no channel above alpha.
    for (std::size_t i = 0; i < r.image.size(); i += 4)
        ASSERT_LE(std::max({r.image[i], r.image[i + 1], r.image[i + 2]}), r.image[i + 3]);
}

TEST(ScopeAnalysis, BlackStandsFullHeightAtLevelZeroWhileTheScaleComesFromLevelsOneTo254) {
    ScopeResult black;
    const std::vector<std::uint8_t> px = bars({{0, 0, 0}}, 32, 8);
    analyseScope(kHistogramScope, px.data(), 32, 8, 1, black);
    for (int row : {0, 128, 255}) EXPECT_GT(alphaAt(black, 0, row), 0) << row;
    EXPECT_EQ(alphaAt(black, 31, 255), 0);  // nothing at the top levels

    // One bar at level 128 twice as common as a bar at 64: 128 sets the
    // scale, 64 stands half as high, and the many blacks do not flatten them.
    const std::vector<std::uint8_t> mixed = bars({{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {64, 64, 64}, {128, 128, 128},
                                                  {128, 128, 128}},
                                                 4, 8);
    ScopeResult r;
    analyseScope(kHistogramScope, mixed.data(), 24, 8, 1, r);
    const int at128 = 128 * 24 / 256, at64 = 64 * 24 / 256;  // columns showing those levels
    ASSERT_EQ(std::min(at128 * 256 / 24, 255), 128);
    ASSERT_EQ(std::min(at64 * 256 / 24, 255), 64);
    EXPECT_GT(alphaAt(r, at128, 0), 0);  // full height
    EXPECT_EQ(alphaAt(r, at64, 255 - 129), 0);
    EXPECT_GT(alphaAt(r, at64, 255 - 127), 0);  // half height
}

TEST(ScopeAnalysis, ParadeOfATwoPixelWidePictureHasThreeColumns) {
    const std::vector<std::uint8_t> px = bars({{10, 20, 30}, {40, 50, 60}}, 1, 5);
    ScopeResult r;
    analyseScope(kParadeScope, px.data(), 2, 5, 1, r);
    EXPECT_EQ(r.columns, 3);
    EXPECT_EQ(r.rows, 10);
    EXPECT_EQ(r.counts[10], 5);                 // red third
    EXPECT_EQ(r.counts[40], 5);
    EXPECT_EQ(r.counts[768 + 256 + 20], 5);     // green third
    EXPECT_EQ(r.counts[2 * 768 + 512 + 60], 5);  // blue third
    EXPECT_EQ(r.counts[768 + 20], 0);           // the green third carries no red
}

// ffmpeg's SMPTE bars as RGBA rows; empty when ffmpeg cannot make them.
std::vector<std::uint8_t> smpteBars(int width, int height) {
    const std::string line = "ffmpeg -hide_banner -loglevel error -f lavfi -i smptebars=size=" + std::to_string(width) +
                             "x" + std::to_string(height) + " -frames:v 1 -f rawvideo -pix_fmt rgba -";
    std::vector<std::uint8_t> px(std::size_t(width) * height * 4);
    FILE* pipe = popen(line.c_str(), "r");
    if (!pipe) return {};
    const std::size_t got = std::fread(px.data(), 1, px.size(), pipe);
    pclose(pipe);
    if (got != px.size()) px.clear();
    return px;
}

TEST(ScopeAnalysis, ColourBarsLandOnTheVectorscopesTargets) {
    const int width = 280, height = 120;
    const std::vector<std::uint8_t> px = smpteBars(width, height);
    ASSERT_FALSE(px.empty()) << "ffmpeg made no bars";
    ScopeResult r;
    analyseScope(kVectorscope, px.data(), width, height, 1, r);
    EXPECT_EQ(r.textureWidth, 256);
    // The upper two thirds are seven bars of 75 % colours, 40 x 80 each.
    const struct {
        double r, g, b;
    } targets[] = {{0.75, 0, 0}, {0.75, 0, 0.75}, {0, 0, 0.75}, {0, 0.75, 0.75}, {0, 0.75, 0}, {0.75, 0.75, 0}};
    for (const auto& t : targets) {
        // Where the drawing puts the target of that colour, in image pixels.
        const double y = 0.2126 * t.r + 0.7152 * t.g + 0.0722 * t.b;
        const double u = 128 + (t.b - y) / 1.8556 * 256 * 254 / 255, v = 128 - (t.r - y) / 1.5748 * 256 * 254 / 255;
        int found = 0, lit = 0;
        for (int row = int(v) - 2; row <= int(v) + 2; ++row)
            for (int col = int(u) - 2; col <= int(u) + 2; ++col) {
                found += r.counts[std::size_t(row) * 256 + col];
                lit = std::max<int>(lit, alphaAt(r, col, row));
            }
        EXPECT_GE(found, 40 * 80 * 9 / 10) << t.r << "," << t.g << "," << t.b;
        EXPECT_GT(lit, 128) << t.r << "," << t.g << "," << t.b;
    }
    EXPECT_EQ(r.stats.overRed, 0);
    EXPECT_GT(r.stats.meanChroma, 0);

    // A bin that reaches its ceiling stays there.
    const std::vector<std::uint8_t> grey = bars({{128, 128, 128}}, 256, 257);
    analyseScope(kVectorscope, grey.data(), 256, 257, 1, r);
    EXPECT_EQ(r.counts[128 * 256 + 127] + r.counts[127 * 256 + 127] + r.counts[128 * 256 + 128] +
                  r.counts[127 * 256 + 128],
              65535);
}

TEST(ScopeAnalysis, VectorscopeCountsEveryPixelInItsBinAndMeasuresItsChroma) {
    // A picture of varied colours, an odd width so rows end part way
    // through a group of pixels, against each pixel's bin and chroma
    // worked out in double precision.
    const int width = 97, height = 53;
    std::vector<std::uint8_t> px(std::size_t(width) * height * 4, 255);
    std::uint32_t seed = 99;
    for (std::size_t i = 0; i < px.size(); ++i)
        if (i % 4 != 3) px[i] = std::uint8_t((seed = seed * 1664525u + 1013904223u) >> 24);
    std::vector<int> expected(256 * 256, 0);
    double chroma = 0;
    for (std::size_t i = 0; i < px.size(); i += 4) {
        const double r = px[i] / 255.0, g = px[i + 1] / 255.0, b = px[i + 2] / 255.0;
        const double y = 0.2126 * r + 0.7152 * g + 0.0722 * b, cb = (b - y) / 1.8556, cr = (r - y) / 1.5748;
        chroma += std::hypot(cb, cr);
        const long column = std::clamp(std::lround(cb * 254 + 127.5), 0L, 255L);
        const long row = std::clamp(std::lround(127.5 - cr * 254), 0L, 255L);
        ++expected[std::size_t(row * 256 + column)];
    }
    ScopeResult r;
    analyseScope(kVectorscope, px.data(), width, height, 1, r);
    ASSERT_EQ(r.counts.size(), expected.size());
    int off = 0;  // pixels a rounding exactly at a half may place next door
    for (std::size_t i = 0; i < expected.size(); ++i) off += std::abs(int(r.counts[i]) - expected[i]);
    EXPECT_LE(off, 4);
    EXPECT_NEAR(r.stats.meanChroma, chroma / (width * height), 1e-6);

    // Past 262,140 pixels the counting tables are emptied part way: a bin
    // below the ceiling still counts exactly, one above stops at it.
    const int wide = 600, high = 500;
    const std::vector<std::uint8_t> two =
        bars({{200, 30, 30}, {90, 90, 90}, {90, 90, 90}, {90, 90, 90}, {90, 90, 90}, {90, 90, 90}}, 100, high);
    analyseScope(kVectorscope, two.data(), wide, high, 1, r);
    std::vector<std::uint16_t> sorted = r.counts;
    std::sort(sorted.begin(), sorted.end(), std::greater<>());
    EXPECT_EQ(sorted[0], 65535);
    EXPECT_EQ(sorted[1], 100 * high);
    EXPECT_EQ(sorted[2], 0);
}

TEST(ScopeAnalysis, RenderingAgainAtAnotherGainKeepsTheCounts) {
    const std::vector<std::uint8_t> px = bars({{30, 90, 200}, {220, 40, 10}}, 6, 12);
    for (int kind : {kWaveformScope, kParadeScope, kHistogramScope, kVectorscope}) {
        ScopeResult r, direct;
        analyseScope(kind, px.data(), 12, 12, 1, r);
        const std::uint64_t print = countsFingerprint(r.counts);
        renderScopeImage(kind, r, 4);
        analyseScope(kind, px.data(), 12, 12, 4, direct);
        EXPECT_EQ(r.image, direct.image) << kind;
        EXPECT_EQ(r.stats.gain, 4);
        EXPECT_EQ(countsFingerprint(r.counts), print);
        EXPECT_NE(print, 0u);
    }
    EXPECT_EQ(countsFingerprint({}), 0u);
}

}  // namespace
}  // namespace quor
