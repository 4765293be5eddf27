#include "dravkit/beats/beat_tracker.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <numbers>
#include <stdexcept>
#include <string>

#include "../scratch.h"

using namespace dravkit;

namespace {

constexpr double kRate = 44100;

// A 120 BPM click track made by sox: a 10 ms 1 kHz blip every 0.5 s, a low
// thump under the first click of each 4-beat bar.
const AudioBuffer& clickTrack() {
    static const AudioBuffer track = [] {
        ScratchDir dir;
        const std::string d = dir.path();
        const std::string commands =
            "cd '" + d + "' && sox -n -r 44100 -c 1 -b 16 blip.wav synth 0.01 sine 1000 pad 0 0.49"
            " && sox -n -r 44100 -c 1 -b 16 thump.wav synth 0.08 sine 55 fade 0 0.08 0.07 pad 0 0.42"
            " && sox -m blip.wav thump.wav down.wav"
            " && sox down.wav blip.wav blip.wav blip.wav bar.wav"
            " && sox bar.wav -t raw -e floating-point -b 32 track.f32 repeat 14";
        if (std::system(commands.c_str()) != 0) throw std::runtime_error("sox failed");
        const std::string raw = readWhole(d + "/track.f32");
        AudioBuffer b(kRate, 1, int64_t(raw.size() / 4));
        std::memcpy(b.samples[0].data(), raw.data(), raw.size());
        return b;
    }();
    return track;
}

// Clicks (short decaying 1 kHz bursts) at the given times.
AudioBuffer clicksAt(const std::vector<double>& times, double seconds) {
    AudioBuffer b(kRate, 2, int64_t(kRate * seconds));
    for (double t : times) {
        const int64_t at = int64_t(t * kRate);
        for (int64_t i = 0; i < 441 && at + i < b.frames(); ++i)
            for (auto& c : b.samples)
                c[std::size_t(at + i)] += float(0.8 * std::exp(-double(i) / 80) * std::sin(2 * std::numbers::pi * 1000 * double(i) / kRate));
    }
    return b;
}

// Each known beat matched at most once within the tolerance.
double fMeasure(const std::vector<double>& found, const std::vector<double>& known, double tolerance) {
    std::vector<bool> used(found.size(), false);
    int hits = 0;
    for (double k : known)
        for (std::size_t i = 0; i < found.size(); ++i)
            if (!used[i] && std::fabs(found[i] - k) <= tolerance) {
                used[i] = true;
                ++hits;
                break;
            }
    if (found.empty() || known.empty()) return 0;
    const double precision = double(hits) / double(found.size()), recall = double(hits) / double(known.size());
    return hits ? 2 * precision * recall / (precision + recall) : 0;
}

std::vector<double> every(double step, double from, double to) {
    std::vector<double> t;
    for (double x = from; x < to - 1e-9; x += step) t.push_back(x);
    return t;
}

std::string refusal(const AudioBuffer& b, const TrackBeatOptions& o) {
    try {
        trackBeatsFull(b, o);
    } catch (const std::invalid_argument& e) {
        return e.what();
    }
    return "";
}

}  // namespace

TEST(BeatTracker, RefusesBadInputFirst) {
    const AudioBuffer good(kRate, 1, 1000);
    AudioBuffer uneven(kRate, 2, 1000);
    uneven.samples[1].pop_back();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const AudioBuffer* buffer;
        TrackBeatOptions options;
        std::string text;
    };
    auto with = [](auto change) {
        TrackBeatOptions o;
        change(o);
        return o;
    };
    const Case cases[] = {
        {&uneven, with([](auto& o) { o.minBpm = 0; }), "trackBeatsFull: empty or inconsistent buffer"},
        {&good, with([](auto& o) { o.minBpm = 0; }), "trackBeatsFull: invalid tempo range"},
        {&good, with([](auto& o) { o.minBpm = -5; }), "trackBeatsFull: invalid tempo range"},
        {&good, with([](auto& o) { o.maxBpm = o.minBpm; }), "trackBeatsFull: invalid tempo range"},
        {&good, with([&](auto& o) { o.maxBpm = nan; }), "trackBeatsFull: invalid tempo range"},
        {&good, with([](auto& o) { o.beatsPerBar = 0; }), "trackBeatsFull: beatsPerBar out of range"},
        {&good, with([](auto& o) { o.beatsPerBar = 17; }), "trackBeatsFull: beatsPerBar out of range"},
        {&good, with([](auto& o) { o.forceBpm = 0; }), "trackBeatsFull: forceBpm must be > 0"},
        {&good, with([](auto& o) { o.forceBpm = 0.01; }), "trackBeatsFull: forceBpm out of range"},
        {&good, with([](auto& o) { o.forceBpm = 1e9; }), "trackBeatsFull: forceBpm out of range"},
        {&good, with([](auto& o) { o.forcePhase = 4; }), "trackBeatsFull: forcePhase must be in 0..beatsPerBar-1"},
        {&good, with([](auto& o) { o.forcePhase = -1; }), "trackBeatsFull: forcePhase must be in 0..beatsPerBar-1"},
        {&good, with([](auto& o) { o.forceBpm = 15; }), ""},
    };
    for (const Case& c : cases) EXPECT_EQ(refusal(*c.buffer, c.options), c.text);
    EXPECT_EQ(refusal(AudioBuffer(kRate, 1, 0), TrackBeatOptions{}), "trackBeatsFull: empty or inconsistent buffer");
}

TEST(BeatTracker, SilenceHasNoBeatsButItsMeasures) {
    const AudioBuffer silent(kRate, 2, int64_t(kRate * 5));
    const TrackBeatResult r = trackBeatsFull(silent, {});
    EXPECT_EQ(r.bpm, 0);
    EXPECT_TRUE(r.beats.empty());
    EXPECT_DOUBLE_EQ(r.durationSec, 5);
    EXPECT_DOUBLE_EQ(r.energyEnvelope.rate, kRate / 256);
    EXPECT_EQ(r.energyEnvelope.values.size(), std::size_t(std::ceil(kRate * 5 / 256)));
    EXPECT_NE(r.monoFingerprint, 0u);
    EXPECT_NE(r.featureFingerprints[4], 0u);
}

TEST(BeatTracker, AClickTrackGivesItsTempoBeatsAndDownbeats) {
    const AudioBuffer& track = clickTrack();
    const std::vector<double> clicks = every(0.5, 0, track.seconds());
    const TrackBeatResult r = trackBeatsFull(track, {});
    EXPECT_NEAR(r.bpm, 120, 0.05);
    EXPECT_EQ(fMeasure(r.beats, clicks, 0.07), 1.0);
    ASSERT_EQ(r.beatInBar.size(), r.beats.size());
    ASSERT_FALSE(r.downbeats.empty());
    for (double d : r.downbeats) EXPECT_NEAR(std::remainder(d, 2.0), 0, 0.07) << d;
    EXPECT_FALSE(r.tempoCurve.empty());
    EXPECT_FALSE(r.hasTempoDrift);

    // The same buffer gives the same fingerprints.
    const TrackBeatResult again = trackBeatsFull(track, {});
    EXPECT_EQ(again.monoFingerprint, r.monoFingerprint);
    EXPECT_EQ(again.featureFingerprints, r.featureFingerprints);
    EXPECT_EQ(again.beats, r.beats);

    TrackBeatOptions forced;
    forced.forcePhase = 2;
    const TrackBeatResult phase2 = trackBeatsFull(track, forced);
    EXPECT_TRUE(phase2.phaseForced);
    for (std::size_t i = 0; i < phase2.beats.size(); ++i) EXPECT_EQ(phase2.beatInBar[i] == 0, i % 4 == 2) << i;

    TrackBeatOptions early;
    early.gridOffsetSec = -0.3;
    const TrackBeatResult shifted = trackBeatsFull(track, early);
    EXPECT_DOUBLE_EQ(shifted.appliedOffsetSec, -0.3);
    ASSERT_FALSE(shifted.beats.empty());
    EXPECT_GE(shifted.beats.front(), 0);
    for (double d : shifted.downbeats) EXPECT_NEAR(std::remainder(d + 0.3, 2.0), 0, 0.07) << d;

    TrackBeatOptions aligned;
    aligned.gridOffsetSec = 0.04;
    aligned.autoAlign = true;
    const TrackBeatResult back = trackBeatsFull(track, aligned);
    EXPECT_TRUE(back.autoAligned);
    EXPECT_NEAR(back.alignment.offsetSec, -0.04, 0.012);
    EXPECT_EQ(fMeasure(back.beats, clicks, 256 / kRate), 1.0);
}

TEST(BeatTracker, TempoCurveAndDrift) {
    // 120 BPM, then 24 s 8 % faster, then 120 again.
    std::vector<double> times = every(0.5, 0, 30);
    for (double t : every(0.5 / 1.08, 30, 54)) times.push_back(t);
    for (double t : every(0.5, 54, 84)) times.push_back(t);
    const TrackBeatResult r = trackBeatsFull(clicksAt(times, 84), {});
    EXPECT_NEAR(r.bpm, 120, 1);
    ASSERT_TRUE(r.hasTempoDrift);
    const DriftSegment& d = r.driftSegments.front();
    EXPECT_GE(d.startSec, 28);
    EXPECT_LE(d.endSec, 56);
    EXPECT_NEAR(d.maxDeviation, 0.08, 0.02);

    const TrackBeatResult brief = trackBeatsFull(clicksAt(every(0.5, 0, 11), 11), {});
    EXPECT_NEAR(brief.bpm, 120, 1);
    EXPECT_TRUE(brief.tempoCurve.empty());
    EXPECT_FALSE(brief.hasTempoDrift);
}

TEST(BeatTracker, NonFiniteSamplesCountAsSilence) {
    AudioBuffer b = clicksAt(every(0.5, 0, 20), 20);
    b.samples[0][1000] = std::numeric_limits<float>::quiet_NaN();
    b.samples[1][5000] = std::numeric_limits<float>::infinity();
    const TrackBeatResult r = trackBeatsFull(b, {});
    EXPECT_NEAR(r.bpm, 120, 0.5);
    EXPECT_TRUE(std::isfinite(r.tempoConfidence));
}

TEST(BeatOffsets, ShiftKeepsPlacesInTheBar) {
    TrackBeatResult r;
    r.durationSec = 4;
    r.bpm = 120;
    r.downbeatPhase = 1;
    r.beats = {0.1, 0.6, 1.1, 1.6, 2.1, 2.6, 3.1, 3.6};
    for (int i = 0; i < 8; ++i) r.beatInBar.push_back(((i % 4) - 1 + 4) % 4);
    const TrackBeatResult same = shiftBeats(r, 0);
    EXPECT_EQ(same.beats, r.beats);
    EXPECT_EQ(same.appliedOffsetSec, 0);

    const TrackBeatResult dropped = shiftBeats(r, -1.2);  // the first three go
    EXPECT_EQ(dropped.downbeatPhase, 2);
    EXPECT_EQ(dropped.beats.size(), 5u);
    EXPECT_NEAR(dropped.beats.front(), 0.4, 1e-12);
    EXPECT_EQ(dropped.beatInBar, (std::vector<int>{2, 3, 0, 1, 2}));
    EXPECT_EQ(dropped.downbeats, (std::vector<double>{dropped.beats[2]}));
    EXPECT_NEAR(dropped.appliedOffsetSec, -1.2, 1e-12);

    const TrackBeatResult late = shiftBeats(r, 0.4);  // 3.6 + 0.4 lands on the end and stays
    EXPECT_EQ(late.beats.size(), 8u);
    const TrackBeatResult later = shiftBeats(r, 0.5);
    EXPECT_EQ(later.beats.size(), 7u);
}

TEST(BeatOffsets, AlignmentSearchAndMeans) {
    TrackBeatResult r;
    r.bpm = 120;
    r.durationSec = 10;
    r.beats = every(0.5, 0.5, 9.5);
    r.energyEnvelope.rate = 100;
    r.energyEnvelope.values.assign(1000, 1.0f);  // flat: no rises
    const AlignResult flat = alignToOnsets(r, 0, 0);
    EXPECT_EQ(flat.offsetSec, 0);
    EXPECT_EQ(flat.gainRatio, 1.0);
    EXPECT_EQ(flat.matchedBeats, 0);
    // Rises 10 ms after every beat: found within the ±250 ms search.
    for (double b : r.beats) r.energyEnvelope.values[std::size_t(std::lround((b + 0.01) * 100))] = 100;
    const AlignResult found = alignToOnsets(r, 0, 0);
    EXPECT_NEAR(found.offsetSec, 0.01, 1e-9);
    EXPECT_NEAR(found.gainRatio, 2, 1e-6);  // the full rise against its smoothed edge
    EXPECT_GT(found.matchedBeats, 10);
    EXPECT_LT(found.errorAfterMs, found.errorBeforeMs + 1e-9);
    // The search reaches a quarter second either way at 120 BPM, no further.
    for (double late : {0.24, 0.26}) {
        TrackBeatResult shifted = r;
        shifted.energyEnvelope.values.assign(1000, 1.0f);
        for (double b : r.beats) shifted.energyEnvelope.values[std::size_t(std::lround((b + late) * 100))] = 100;
        const double offset = alignToOnsets(shifted, 0, 0).offsetSec;
        EXPECT_LE(std::fabs(offset), 0.25);
        if (late < 0.25) EXPECT_NEAR(offset, late, 1e-9);
    }
    TrackBeatResult none = r;
    none.energyEnvelope.values.resize(2);
    EXPECT_EQ(alignToOnsets(none, 0, 0).gainRatio, 1.0);

    EnergyEnvelope e{10, {1, 2, 3, 4}};
    EXPECT_EQ(e.meanBetween(-5, -1), 0);
    EXPECT_EQ(e.meanBetween(1, 2), 0);
    EXPECT_DOUBLE_EQ(e.meanBetween(0.1, 0.2), 2);
    EXPECT_DOUBLE_EQ(e.meanBetween(0.05, 0.15), 1.5);
}
