#include "dravkit/beats/beat_primitives.h"
#include "dravkit/beats/onset_features.h"
#include "dravkit/beats/tempo.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace dravkit;

TEST(BeatPrimitives, OrderStatisticsAndTempoOfBeats) {
    struct Case {
        std::vector<float> values;
        double q, expect;
    };
    for (const Case& c : {Case{{1, 2, 3, 4, 5}, 0.95, 4}, Case{{5, 4, 3, 2, 1}, 1.2, 5}, Case{{3, 1, 2}, -1, 1},
                          Case{{}, 0.5, 0}})
        EXPECT_EQ(percentile(c.values, c.q), c.expect) << c.q;
    EXPECT_EQ(median({4, 1, 3, 2}), 2.5);
    EXPECT_EQ(median({4, 1, 3}), 3);
    EXPECT_EQ(median({}), 0);
    EXPECT_DOUBLE_EQ(bpmFromBeats({0, 0.5, 1.0, 1.5}), 120);
    EXPECT_EQ(bpmFromBeats({3}), 0);
    EXPECT_NEAR(bpmFromBeats({0, 0.5, 1.0, 1.6, 2.0, 2.5}), 120, 1e-9);  // the median shrugs off one late beat
}

TEST(BeatPrimitives, PeaksAndMaxima) {
    EXPECT_EQ(pickPeaks({0, 1, 1, 0}, 1), (std::vector<uint64_t>{1}));
    EXPECT_TRUE(pickPeaks({0, -1, -2}, 1).empty());
    EXPECT_EQ(pickPeaks({0, 3, 0, 2, 0, 0, 0, 1}, 2), (std::vector<uint64_t>{1, 7}));
    const std::vector<float> v{0, 1, 2, 9, 4, 5};
    EXPECT_EQ(maxAround(v, 2.5, 0, 0), 9);  // centres on frame 3
    EXPECT_EQ(maxAround(v, 0.2, 3, 1), 1);  // clipped at 0
    EXPECT_EQ(maxAround({-1, -2, -3}, 1, 1, 1), 0);
}

TEST(BeatPrimitives, DynamicProgrammingPlacement) {
    EXPECT_TRUE(trackBeatsDp({1, 2, 3}, 10, 1000, 0.5, 2).empty());
    EXPECT_TRUE(trackBeatsDp(std::vector<double>(100, 0.0), 1.5, 1000, 0.5, 2).empty());
    // On a flat curve only a whole period costs nothing.
    const std::vector<int64_t> flat = trackBeatsDp(std::vector<double>(200, 0.0), 10, 1000, 0.5, 2);
    ASSERT_GE(flat.size(), 10u);
    for (std::size_t i = 1; i < flat.size(); ++i) EXPECT_EQ(flat[i] - flat[i - 1], 10);
    // Pulses every 12 frames pull a 10-frame period onto them.
    std::vector<double> pulses(240, 0.0);
    for (std::size_t i = 5; i < pulses.size(); i += 12) pulses[i] = 50;
    const std::vector<int64_t> on = trackBeatsDp(pulses, 10, 1, 0.5, 2);
    ASSERT_FALSE(on.empty());
    for (int64_t k : on) EXPECT_EQ((k - 5) % 12, 0) << k;
    // The longest lag is 2 periods: pulses 21 frames apart are out of reach
    // of a period of 10, 25 frames apart of a period of 2.5 (lags 1..5).
    std::vector<double> sparse(200, 0.0);
    for (std::size_t i = 0; i < sparse.size(); i += 21) sparse[i] = 50;
    const std::vector<int64_t> between = trackBeatsDp(sparse, 10, 1, 0.5, 2);
    for (std::size_t i = 1; i < between.size(); ++i) EXPECT_LE(between[i] - between[i - 1], 20);
    const std::vector<int64_t> quick = trackBeatsDp(sparse, 2.5, 1, 0.5, 2);
    for (std::size_t i = 1; i < quick.size(); ++i) EXPECT_LE(quick[i] - quick[i - 1], 5);
}

TEST(BeatPrimitives, GridMeanAndSearch) {
    std::vector<float> curve(100, 0.0f);
    for (std::size_t i = 3; i < curve.size(); i += 10) curve[i] = 1;
    EXPECT_EQ(gridMean(curve, 50, 50, 10, 0), 0);
    EXPECT_DOUBLE_EQ(gridMean(curve, 0, 99, 10, 3), 1);
    EXPECT_DOUBLE_EQ(gridMean(curve, 0, 99, 10, 3.5), 0.5);
    const double rate = 10, start = 0, end = 99;  // 60 BPM is 10 frames
    double bestMean = -1;
    BeatGrid best;
    GridSearch search{rate, curve, start, end, bestMean, best};
    evaluateGridTempo(60, search);
    EXPECT_EQ(best.bpm, 60);
    EXPECT_EQ(best.phase, 3);
    EXPECT_NEAR(best.ratio, 10, 1e-9);  // 1 against the mean (4 / 40) of 40 quarter-frame phases
    evaluateGridTempo(75, search);      // worse: kept out
    EXPECT_EQ(best.bpm, 60);
}

TEST(BeatPrimitives, Fingerprints) {
    EXPECT_EQ(fingerprint({}), 1469598103934665603ull);
    EXPECT_EQ(fingerprint({1.0f, 2.0f}), fingerprint({1.0f, 2.0f}));
    EXPECT_NE(fingerprint({1.0f, 2.0f}), fingerprint({2.0f, 1.0f}));
}

TEST(OnsetFeatures, SizesSilenceAndFirstFrames) {
    struct Case {
        double rate;
        int hop, size;
        double frameRate;
    };
    for (const Case& c : {Case{44100, 256, 1024, 172.265625}, Case{8000, 46, 256, 8000.0 / 46}, Case{96000, 557, 2048, 96000.0 / 557},
                          Case{100, 1, 64, 100}}) {
        const OnsetFeatures f = computeOnsetFeatures(c.rate, std::vector<float>(1000, 0.0f));
        EXPECT_EQ(f.hop, c.hop) << c.rate;
        EXPECT_EQ(f.fftSize, c.size) << c.rate;
        EXPECT_DOUBLE_EQ(f.frameRate, c.frameRate);
        EXPECT_EQ(f.frames, uint64_t(1000 / c.hop + 1));
        EXPECT_EQ(f.energy.size(), std::size_t((1000 + c.hop - 1) / c.hop));
        for (const auto* list : {&f.onset, &f.bandFlux, &f.lowBandRise, &f.lag2Flux}) {
            EXPECT_EQ(list->size(), f.frames);
            for (float v : *list) EXPECT_EQ(v, 0.0f);
        }
    }
    const OnsetFeatures one = computeOnsetFeatures(44100, {0.5f});
    EXPECT_EQ(one.frames, 1u);
    ASSERT_EQ(one.energy.size(), 1u);
    EXPECT_FLOAT_EQ(one.energy[0], 0.25f);

    // A tone that starts at once: the first frames' lag-2 flux sums their
    // positive log magnitudes, and a low tone rises in the low band.
    std::vector<float> low(44100);
    for (std::size_t i = 0; i < low.size(); ++i) low[i] = float(0.5 * std::sin(2 * M_PI * 80 * double(i) / 44100));
    const OnsetFeatures f = computeOnsetFeatures(44100, low);
    EXPECT_GT(f.lag2Flux[0], 0);
    EXPECT_GT(f.lowBandRise[1], 0);
    EXPECT_LT(f.lowBandRise[100], 0.05 * f.lowBandRise[1]);  // steady by then
    EXPECT_EQ(detrendEnvelope(std::vector<double>(50, 3.0), 100), std::vector<float>(50, 0.0f));
    EXPECT_TRUE(detrendEnvelope({}, 100).empty());
}

TEST(OnsetFeatures, MelBandsCoverTheSpectrum) {
    const auto bank = melFilterBank(40, 44100, 1024, 513);
    ASSERT_EQ(bank.size(), 40u);
    for (const auto& band : bank) EXPECT_FALSE(band.empty());
    EXPECT_LT(bank.front().front().bin, 3u);
    EXPECT_LT(bank.back().back().bin * 44100.0 / 1024, 11000);
}

TEST(Tempo, LagRangeAndEmptyCases) {
    std::vector<float> curve(1000);
    for (std::size_t i = 0; i < curve.size(); ++i) curve[i] = i % 86 == 0 ? 1.0f : 0.0f;
    const TempoAnalysis a = analyseTempo(curve.data(), curve.size(), 172.265625, 60, 200, 120, 1, 0);
    EXPECT_EQ(a.minLag, 51);
    EXPECT_EQ(a.maxLag, 173);
    EXPECT_EQ(a.enhancedAcf.size(), 176u);
    ASSERT_FALSE(a.peaks.empty());
    EXPECT_NEAR(60 * 172.265625 / pickTempo(a).lag, 120.2, 0.5);

    const TempoAnalysis few = analyseTempo(curve.data(), 7, 172.265625, 60, 200, 120, 1, 0);
    EXPECT_TRUE(few.acf.empty());
    EXPECT_EQ(few.minLag, 0);
    EXPECT_EQ(few.maxLag, 0);
    const std::vector<float> flat(500, 0.3f);
    const TempoAnalysis constant = analyseTempo(flat.data(), flat.size(), 172.265625, 60, 200, 120, 1, 0);
    EXPECT_TRUE(constant.acf.empty());
    EXPECT_TRUE(constant.peaks.empty());
}

TEST(Tempo, OctaveChoice) {
    // At 100 frames per second a lag of 6000 / B frames is B BPM.
    struct Case {
        double top, other, otherScore, expect;
    };
    for (const Case& c : {Case{70, 140, 0.85, 140}, Case{150, 75, 0.9, 150}, Case{100, 200, 0.9, 100},
                          Case{90, 180, 0.9, 90}, Case{70, 140, 0.7, 70}}) {
        TempoAnalysis a;
        a.frameRate = 100;
        a.peaks = {{6000 / c.top, 1.0}, {6000 / c.other, c.otherScore}};
        EXPECT_NEAR(6000 / pickTempo(a).lag, c.expect, 1e-9) << c.top << " " << c.other;
    }
}

TEST(Tempo, CandidatesAreSpacedApart) {
    TempoAnalysis a;
    a.frameRate = 100;
    a.enhancedAcf.assign(200, 0.1);
    a.peaks = {{50, 1.0}, {100.5, 0.6}, {30, 0.4}};
    const std::vector<TempoCandidate> list = listTempoCandidates(a, a.peaks[0], 8);
    // The three peaks, then half, one and a half and two thirds of the chosen
    // tempo's lag multiples: 2x (lag 25) and 1.5x (33.3) and 2/3x (75); the
    // 0.5x lag 100 lies within 2 % of the peak at 100.5.
    ASSERT_EQ(list.size(), 6u);
    EXPECT_DOUBLE_EQ(list[0].bpm, 120);
    for (std::size_t i = 1; i < list.size(); ++i) EXPECT_GE(list[i - 1].score, list[i].score);
}
