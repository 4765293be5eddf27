// Peak pyramids, exact range queries, the column cache and waveform drawing.
#include <gtest/gtest.h>

#include <cmath>

#include "dravkit/ui/waveform.h"
#include "tests/dravkit/ui/ui_env.h"

namespace uitest {
namespace {

using namespace dravkit::ui;

dravkit::AudioBuffer ramp(int channels, int64_t frames) {
    dravkit::AudioBuffer b(48000, channels, frames);
    for (int c = 0; c < channels; ++c)
        for (int64_t i = 0; i < frames; ++i) b.samples[c][i] = std::sin(0.013f * float(i) + float(c)) * 0.9f;
    return b;
}

std::vector<size_t> levelSizes(const Peaks& p) {
    std::vector<size_t> out;
    for (const PeakLevel& l : p.channels.at(0)) out.push_back(l.minima.size());
    return out;
}

// Buffer samples that log what raw ranges they are asked for.
struct SpySamples : BufferSamples {
    explicit SpySamples(const dravkit::AudioBuffer& b) : BufferSamples(b) {}
    mutable std::vector<std::pair<int64_t, int64_t>> asked;
    bool available = true;
    bool minMax(int channel, int64_t start, int64_t end, float* min, float* max) const override {
        asked.emplace_back(start, end);
        return available && BufferSamples::minMax(channel, start, end, min, max);
    }
};

TEST(UiPeaks, LevelSizes) {
    const std::pair<int64_t, std::vector<size_t>> cases[] = {
        {512, {8}},
        {513, {9, 2}},
        {1000000, {15625, 1954, 245, 31, 4}},
        {1, {1}},
    };
    for (const auto& [frames, sizes] : cases) {
        Peaks p = peaksOf(ramp(2, frames));
        EXPECT_EQ(levelSizes(p), sizes) << frames;
        EXPECT_EQ(p.channels.size(), 2u);
    }
    EXPECT_EQ(peaksOf(ramp(2, 0)).channels.at(0).size(), 0u);
    Peaks p = peaksOf(ramp(1, 513));
    EXPECT_EQ(p.channels[0][1].samplesPerEntry, 512);
    EXPECT_EQ(peaksBytes(p), 4 * (2 * 9 + 2 * 2));
}

TEST(UiPeaks, TheBuilderMatchesTheWholeBufferWhateverTheRuns) {
    const dravkit::AudioBuffer b = ramp(2, 1000);
    for (const std::vector<int64_t>& runs : {std::vector<int64_t>{10, 100, 18}, {128}, {1000}, {63, 1, 64, 500, 372}}) {
        int64_t total = 0;
        for (int64_t n : runs) total += n;
        dravkit::AudioBuffer part(48000, 2, total);
        for (int c = 0; c < 2; ++c) std::copy_n(b.samples[c].begin(), total, part.samples[c].begin());
        Peaks whole = peaksOf(part);
        PeakBuilder builder(2, total);
        int64_t at = 0;
        for (int64_t n : runs) {
            const float* ptrs[2] = {part.samples[0].data() + at, part.samples[1].data() + at};
            builder.add(ptrs, n);
            at += n;
        }
        Peaks built;
        builder.finish(built);
        ASSERT_EQ(built.channels.size(), 2u);
        for (int c = 0; c < 2; ++c) {
            ASSERT_EQ(built.channels[c].size(), whole.channels[c].size()) << total;
            for (size_t l = 0; l < whole.channels[c].size(); ++l) {
                EXPECT_EQ(built.channels[c][l].minima, whole.channels[c][l].minima);
                EXPECT_EQ(built.channels[c][l].maxima, whole.channels[c][l].maxima);
            }
        }
    }
}

TEST(UiPeaks, RangeQueriesReadRawSamplesOnlyAtTheRaggedEnds) {
    const dravkit::AudioBuffer b = ramp(1, 100000);
    const Peaks p = peaksOf(b);
    SpySamples s(b);
    float lo, hi;
    bool complete = false;
    peakRange(p, s, 0, 10, 200, &lo, &hi, &complete);
    EXPECT_EQ(s.asked, (std::vector<std::pair<int64_t, int64_t>>{{10, 64}, {192, 200}}));
    EXPECT_TRUE(complete);
    float elo = 1e9f, ehi = -1e9f;
    for (int i = 10; i < 200; ++i) elo = std::min(elo, b.samples[0][i]), ehi = std::max(ehi, b.samples[0][i]);
    EXPECT_EQ(lo, elo);
    EXPECT_EQ(hi, ehi);
    // A long range: exact too, with few raw reads.
    s.asked.clear();
    peakRange(p, s, 0, 37, 99001, &lo, &hi, &complete);
    elo = 1e9f, ehi = -1e9f;
    for (int i = 37; i < 99001; ++i) elo = std::min(elo, b.samples[0][i]), ehi = std::max(ehi, b.samples[0][i]);
    EXPECT_EQ(lo, elo);
    EXPECT_EQ(hi, ehi);
    for (auto [a, e] : s.asked) EXPECT_LT(e - a, 64);
    // Missing raw samples: answered from level 0, widened, not complete.
    s.available = false;
    peakRange(p, s, 0, 10, 20, &lo, &hi, &complete);
    EXPECT_FALSE(complete);
    EXPECT_EQ(lo, p.channels[0][0].minima[0]);
    EXPECT_EQ(hi, p.channels[0][0].maxima[0]);
    // Invalid channels and empty ranges.
    for (auto [ch, a, e] : {std::tuple{1, 0, 10}, {-1, 0, 10}, {0, 50, 50}, {0, 200000, 300000}}) {
        peakRange(p, s, ch, a, e, &lo, &hi, &complete);
        EXPECT_EQ(lo, 0);
        EXPECT_EQ(hi, 0);
    }
}

TEST(UiWaveColumns, RefillsOnlyWhenTheViewLeavesTheSpan) {
    const dravkit::AudioBuffer b = ramp(2, 480000);
    const Peaks p = peaksOf(b);
    WaveColumns cache;
    cache.updateFromBuffer(b, p, 7, 100, 1000, 1100);
    EXPECT_EQ(cache.generation, 1u);
    EXPECT_EQ(cache.first, 900);
    EXPECT_EQ(cache.end, 1200);
    cache.updateFromBuffer(b, p, 7, 100, 1050, 1150);  // scrolled less than a width
    EXPECT_EQ(cache.generation, 1u);
    cache.updateFromBuffer(b, p, 7, 90, 1050, 1150);  // zoomed
    EXPECT_EQ(cache.generation, 2u);
    cache.updateFromBuffer(b, p, 8, 90, 1050, 1150);  // another sound
    EXPECT_EQ(cache.generation, 3u);
    // A column covers its share and one sample more.
    float lo = 1e9f, hi = -1e9f;
    for (int i = 1100 * 90; i <= 1101 * 90; ++i) lo = std::min(lo, b.samples[1][i]), hi = std::max(hi, b.samples[1][i]);
    EXPECT_EQ(cache.minAt(1, 1100), lo);
    EXPECT_EQ(cache.maxAt(1, 1100), hi);
}

struct Lanes {
    int fills = 0;
    std::vector<float> lineYs;
};

Lanes drawLanes(const dravkit::AudioBuffer& b, float pixelRatio = 1) {
    Recording rec;
    const Peaks p = peaksOf(b);
    WaveColumns cache;
    nvgBeginFrame(rec.vg, 800, 600, pixelRatio);
    drawBufferWaveform(rec.vg, WaveView{0, 0, 200, 100, pixelRatio, 0, 0.001}, b, p, 1, cache, nvgRGBA(255, 255, 255, 215),
                       nvgRGBA(0, 0, 0, 60));
    nvgEndFrame(rec.vg);
    Lanes out;
    for (const Drawn& d : rec.drawn) {
        if (d.kind == 'f') ++out.fills;
        if (d.kind == 's' && !d.vertices.empty()) {
            float sum = 0;
            for (const NVGvertex& v : d.vertices) sum += v.y;
            out.lineYs.push_back(sum / float(d.vertices.size()));
        }
    }
    return out;
}

TEST(UiWaveDrawing, OneLanePerChannelUpToTwo) {
    Lanes mono = drawLanes(ramp(1, 48000));
    EXPECT_EQ(mono.fills, 1);
    ASSERT_EQ(mono.lineYs.size(), 1u);
    EXPECT_NEAR(mono.lineYs[0], 50.5f, 0.01f);
    Lanes five = drawLanes(ramp(5, 48000));
    EXPECT_EQ(five.fills, 2);
    ASSERT_EQ(five.lineYs.size(), 2u);
    EXPECT_NEAR(five.lineYs[0], 25.5f, 0.01f);
    EXPECT_NEAR(five.lineYs[1], 75.5f, 0.01f);
    EXPECT_EQ(drawLanes(ramp(0, 48000)).fills, 0);
    EXPECT_EQ(drawLanes(ramp(2, 0)).fills, 0);
}

TEST(UiWaveDrawing, SilenceIsOneDevicePixelAtTheCentre) {
    dravkit::AudioBuffer silent(48000, 1, 48000);
    const Peaks p = peaksOf(silent);
    Recording rec;
    WaveColumns cache;
    nvgBeginFrame(rec.vg, 800, 600, 2);
    drawBufferWaveform(rec.vg, WaveView{0, 0, 200, 100, 2, 0, 0.001}, silent, p, 1, cache, nvgRGB(255, 255, 255),
                       nvgRGB(0, 0, 0));
    nvgEndFrame(rec.vg);
    for (const Drawn& d : rec.drawn) {
        if (d.kind != 'f') continue;
        EXPECT_NEAR(d.bounds[1], 49.75f, 1e-3f);
        EXPECT_NEAR(d.bounds[3], 50.25f, 1e-3f);
    }
}

}  // namespace
}  // namespace uitest
