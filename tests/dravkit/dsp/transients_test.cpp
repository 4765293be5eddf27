#include "dravkit/dsp/transients.h"

#include <gtest/gtest.h>

#include "signals.h"

using namespace dravkit;

TEST(Transients, CurveSizesFollowTheRate) {
    struct Case {
        double rate;
        int hop, size;
    };
    for (const Case& c : {Case{44100, 256, 1024}, Case{48000, 279, 1024}, Case{96000, 557, 2048}, Case{8000, 46, 256}, Case{1000, 6, 64}}) {
        EXPECT_EQ(onsetHop(c.rate), c.hop) << c.rate;
        EXPECT_EQ(onsetFrameSize(c.rate), c.size) << c.rate;
    }
}

TEST(Transients, SilenceAndUnusableInputGiveNothing) {
    const AudioBuffer silent(44100, 2, 44100);
    const OnsetCurve curve = onsetStrength(silent);
    EXPECT_DOUBLE_EQ(curve.frameRate, 44100.0 / 256);
    EXPECT_EQ(curve.values, std::vector<float>(44100 / 256 + 1, 0.0f));
    EXPECT_TRUE(pickOnsets(curve).empty());
    EXPECT_TRUE(detectTransients(silent, silent.mono()).empty());
    EXPECT_EQ(onsetStrength(AudioBuffer(44100, 0, 0)).frameRate, 0);
    EXPECT_TRUE(refineOnsets({}, 44100, {0.5}).empty());
}

TEST(Transients, ALoneClickRefinesToTheStartOfItsFirstWindow) {
    for (int64_t c : {22050, 22057, 30011}) {
        std::vector<float> mono(44100, 0.0f);
        mono[std::size_t(c)] = 1;
        const std::vector<int64_t> at = refineOnsets(mono, 44100, {double(c) / 44100 + 0.01});
        ASSERT_EQ(at.size(), 1u);
        EXPECT_GE(at[0], c - 65) << c;
        EXPECT_LE(at[0], c - 50) << c;
    }
    // Found by the whole detector too.
    const AudioBuffer b = dsptest::clicks(44100, 44100, {30011});
    const std::vector<int64_t> found = detectTransients(b, b.mono());
    ASSERT_EQ(found.size(), 1u);
    EXPECT_NEAR(double(found[0]), 30011 - 58, 8);
}

TEST(Transients, RefinedPositionsCloserThan15msMerge) {
    std::vector<float> mono(44100, 0.0f);
    mono[10000] = 1;
    mono[10500] = 1;  // 500 samples later: under 662
    mono[20000] = 1;
    const std::vector<int64_t> at = refineOnsets(mono, 44100, {10000 / 44100.0, 10500 / 44100.0, 20000 / 44100.0});
    ASSERT_EQ(at.size(), 2u);
    EXPECT_LT(at[0], 10000);
    EXPECT_LT(at[1], 20000);
    EXPECT_GT(at[1], 19900);
    // Too short for an envelope: rounded positions, equal ones merged.
    const std::vector<float> tiny(5, 0.1f);
    EXPECT_EQ(refineOnsets(tiny, 44100, {2 / 44100.0, 2.2 / 44100.0, 3.5 / 44100.0}), (std::vector<int64_t>{2, 4}));
}

TEST(Transients, PeakPicking) {
    OnsetCurve curve;
    curve.frameRate = 44100.0 / 256;  // peakSpan 3, medianSpan 17, minGap 5
    auto pick = [&](std::vector<float> values) {
        curve.values = std::move(values);
        std::vector<int64_t> frames;
        for (double t : pickOnsets(curve)) frames.push_back(std::llround(t * curve.frameRate));
        return frames;
    };
    std::vector<float> v(60, 0.0f);
    v[20] = 0.5f;
    v[24] = 0.4f;  // 4 frames later, smaller: dropped
    EXPECT_EQ(pick(v), (std::vector<int64_t>{20}));
    v[24] = 0.6f;  // greater: replaces the earlier one
    EXPECT_EQ(pick(v), (std::vector<int64_t>{24}));

    std::vector<float> plateau(60, 0.0f);
    plateau[30] = plateau[31] = 0.7f;
    EXPECT_EQ(pick(plateau), (std::vector<int64_t>{30}));

    // Exactly the local median plus 0.05 is taken; a hair less is not.
    std::vector<float> level(60, 0.25f);
    level[30] = 0.3f;
    EXPECT_EQ(pick(level), (std::vector<int64_t>{30}));
    level[30] = 0.2999f;
    EXPECT_TRUE(pick(level).empty());
}

TEST(Transients, AClickTrainIsFoundClickByClick) {
    std::vector<int64_t> at;
    for (int64_t p = 12000; p < 48000 * 3; p += 12000) at.push_back(p);
    const AudioBuffer b = dsptest::clicks(48000, 48000 * 3, at, 2);
    const std::vector<int64_t> found = detectTransients(b, b.mono());
    ASSERT_EQ(found.size(), at.size());
    for (std::size_t i = 0; i < at.size(); ++i) {
        EXPECT_LE(found[i], at[i]);
        EXPECT_GE(found[i], at[i] - 80);
    }
}
