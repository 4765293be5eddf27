#include "dravkit/dsp/stretch.h"

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>
#include <string>

#include "dravkit/memory_room.h"
#include "signals.h"

using namespace dravkit;

namespace {

std::string refusal(const AudioBuffer& b, const StretchParams& p) {
    try {
        stretchAudio(b, p);
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

StretchParams withMode(StretchMode mode, double ratio = 1) {
    StretchParams p;
    p.mode = mode;
    p.ratio = ratio;
    return p;
}

}  // namespace

TEST(Stretch, ArgumentTexts) {
    const AudioBuffer good(48000, 1, 100);
    const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
    const std::string bufferText = "stretch: input buffer is empty or inconsistent";
    AudioBuffer uneven(48000, 2, 100);
    uneven.samples[1].resize(99);
    AudioBuffer miscounted(48000, 2, 100);
    miscounted.channels = 1;
    for (const AudioBuffer& bad : {uneven, miscounted, AudioBuffer(48000, 0, 0), AudioBuffer(0, 1, 100)})
        EXPECT_EQ(refusal(bad, StretchParams{}), bufferText);

    struct Case {
        StretchMode mode;
        double ratio, pitch;
        int fft, hop;
        std::string text;
    };
    const std::string ratioText = "stretch: ratio must be within [0.05, 20]";
    const std::string pitchText = "stretch: pitchSemitones must be within +-48";
    const std::string onlyComplex = "stretch: an independent pitch shift is only available in Complex mode";
    const std::string hopText = "stretch: hopOut must be within [1, fftSize/2]";
    auto fftText = [](int n) { return "stretch: fftSize " + std::to_string(n) + " is not supported (use a power of two >= 64)"; };
    const Case cases[] = {
        {StretchMode::Complex, 0.05, 0, 2048, 512, ""},
        {StretchMode::Complex, 20, 0, 2048, 512, ""},
        {StretchMode::Complex, 0.049, 0, 2048, 512, ratioText},
        {StretchMode::Complex, 20.001, 0, 2048, 512, ratioText},
        {StretchMode::Complex, nan, 0, 2048, 512, ratioText},
        {StretchMode::Complex, inf, 0, 2048, 512, ratioText},
        {StretchMode::Complex, 1, -48, 2048, 512, ""},
        {StretchMode::Complex, 1, 48, 2048, 512, ""},
        {StretchMode::Complex, 1, 48.5, 2048, 512, pitchText},
        {StretchMode::Complex, 1, nan, 2048, 512, pitchText},
        {StretchMode::Complex, 1, 1e-10, 2048, 512, ""},
        {StretchMode::Slice, 1, 1e-10, 2048, 512, onlyComplex},
        {StretchMode::Resample, 1, 1e-10, 2048, 512, onlyComplex},
        {StretchMode::Complex, 1, 0, 64, 32, ""},
        {StretchMode::Complex, 1, 0, 96, 48, ""},
        {StretchMode::Complex, 1, 0, 32, 16, fftText(32)},
        {StretchMode::Complex, 1, 0, 100, 16, fftText(100)},
        {StretchMode::Complex, 1, 0, 48, 16, fftText(48)},
        {StretchMode::Complex, 1, 0, 2048, 1024, ""},
        {StretchMode::Complex, 1, 0, 2048, 0, hopText},
        {StretchMode::Complex, 1, 0, 2048, 1025, hopText},
        {StretchMode::Slice, 1, 0, 100, 0, ""},  // size and hop play no part here
        {StretchMode::Resample, 1, 0, 100, 0, ""},
        {StretchMode(3), 1, 0, 2048, 512, "stretch: unknown mode"},
        {StretchMode(3), 1, 2, 2048, 512, onlyComplex},
    };
    for (const Case& c : cases) {
        StretchParams p = withMode(c.mode, c.ratio);
        p.pitchSemitones = c.pitch;
        p.fftSize = c.fft;
        p.hopOut = c.hop;
        EXPECT_EQ(refusal(good, p), c.text) << int(c.mode) << " " << c.ratio << " " << c.pitch << " " << c.fft << " " << c.hop;
    }

    StretchParams slice = withMode(StretchMode::Slice);
    slice.sliceEnvelopeMs = -1;
    EXPECT_EQ(refusal(good, slice), "stretch: sliceEnvelopeMs must be >= 0");
    slice.sliceEnvelopeMs = 0;
    slice.onsetsSec = {0.001, nan};
    EXPECT_EQ(refusal(good, slice), "stretch: onsetsSec contains a non-finite value");
}

TEST(Stretch, LengthsRoundHalfToEven) {
    EXPECT_EQ(stretchedFrames(3, 0.5), 2);
    EXPECT_EQ(stretchedFrames(5, 0.5), 2);
    EXPECT_EQ(stretchedFrames(7, 0.5), 4);
    EXPECT_EQ(stretchedFrames(1, 0.05), 0);
    EXPECT_EQ(stretchedFrames(10, 0), 0);
    EXPECT_EQ(stretchedFrames(10, std::numeric_limits<double>::infinity()), 0);
    for (StretchMode mode : {StretchMode::Complex, StretchMode::Slice, StretchMode::Resample}) {
        const AudioBuffer five = stretchAudio(dsptest::sine(48000, 1000, 5.0 / 48000, 2), withMode(mode, 0.5));
        EXPECT_EQ(five.frames(), 2) << int(mode);
        EXPECT_EQ(five.channels, 2);
        const AudioBuffer one = stretchAudio(AudioBuffer(48000, 1, 1), withMode(mode, 0.05));
        EXPECT_EQ(one.frames(), 0);
        const AudioBuffer none = stretchAudio(AudioBuffer(44100, 3, 0), withMode(mode, 2));
        EXPECT_EQ(none.frames(), 0);
        EXPECT_EQ(none.channels, 3);
        EXPECT_EQ(none.sampleRate, 44100);
        const AudioBuffer long1 = stretchAudio(dsptest::busy(48000, 0.3), withMode(mode, 1.37));
        EXPECT_EQ(long1.frames(), stretchedFrames(14400, 1.37));
    }
}

TEST(Stretch, ComplexAtRatioOneGivesItsInputBack) {
    const AudioBuffer in = dsptest::busy(48000, 1.5);
    for (bool lock : {false, true})
        for (bool transients : {false, true}) {
            StretchParams p;
            p.lockPhases = lock;
            p.keepTransients = transients;
            const AudioBuffer out = stretchAudio(in, p);
            ASSERT_EQ(out.frames(), in.frames());
            for (int c = 0; c < 2; ++c)
                EXPECT_LT(dsptest::maxDifference(out.samples[std::size_t(c)], in.samples[std::size_t(c)]), 1e-4)
                    << lock << transients;
        }
}

TEST(Stretch, ComplexKeepsPitchAndShiftsIt) {
    const AudioBuffer in = dsptest::sine(48000, 440, 2.0);
    const AudioBuffer longer = stretchAudio(in, StretchParams{.ratio = 2});
    EXPECT_EQ(longer.frames(), 192000);
    EXPECT_NEAR(dsptest::peakFrequency(longer.samples[0], 48000, 400, 480), 440, 0.5);

    const AudioBuffer octave = stretchAudio(in, StretchParams{.pitchSemitones = 12});
    EXPECT_EQ(octave.frames(), in.frames());
    EXPECT_NEAR(dsptest::peakFrequency(octave.samples[0], 48000, 800, 960), 880, 0.5);

    StretchParams tape = withMode(StretchMode::Resample, 2);
    EXPECT_NEAR(dsptest::peakFrequency(stretchAudio(in, tape).samples[0], 48000, 200, 240), 220, 0.5);
}

TEST(Stretch, ClicksStaySharpAtTheirScaledTimes) {
    const double rate = 48000, ratio = 1.5;
    std::vector<int64_t> at;
    for (int64_t p = 12000; p < 96000; p += 12000) at.push_back(p);
    const AudioBuffer out = stretchAudio(dsptest::clicks(rate, 96000, at), StretchParams{.ratio = ratio});
    const std::vector<float>& s = out.samples[0];
    for (int64_t c : at) {
        const int64_t expect = int64_t(double(c) * ratio);
        // The loudest sample near the scaled time, and how much of the
        // energy around it lies within 2 ms of it.
        int64_t peak = expect - 2400;
        for (int64_t i = expect - 2400; i < expect + 2400; ++i)
            if (std::fabs(s[std::size_t(i)]) > std::fabs(s[std::size_t(peak)])) peak = i;
        EXPECT_NEAR(double(peak), double(c) + (ratio - 1) * double(c), 0.003 * rate) << c;
        double near = 0, around = 0;
        for (int64_t i = peak - 2400; i < peak + 2400; ++i) {
            const double e = double(s[std::size_t(i)]) * s[std::size_t(i)];
            around += e;
            if (std::abs(i - peak) <= 96) near += e;
        }
        EXPECT_GT(near / around, 0.9) << c;
        EXPECT_GT(std::fabs(s[std::size_t(peak)]), 0.5) << c;
    }
}

TEST(Stretch, SliceAtRatioOneGivesItsInputBack) {
    const AudioBuffer in = dsptest::busy(44100, 1.2);
    StretchParams p = withMode(StretchMode::Slice);
    for (const std::vector<double>& onsets : {std::vector<double>{}, std::vector<double>{0, 0.1, 0.1001, 0.5, 1.2, -3}}) {
        p.onsetsSec = onsets;
        const AudioBuffer out = stretchAudio(in, p);
        for (int c = 0; c < 2; ++c)
            EXPECT_LT(dsptest::maxDifference(out.samples[std::size_t(c)], in.samples[std::size_t(c)]), 1e-5);
    }
}

TEST(Stretch, SliceFills) {
    // One slice of a ramp, twice as long: ping-pong runs back and forth
    // between its loop start and its end, each turning sample once.
    const int64_t m = 2000;
    AudioBuffer ramp(48000, 1, m);
    for (int64_t i = 0; i < m; ++i) ramp.samples[0][std::size_t(i)] = float(i - m / 2) / float(m);
    StretchParams p = withMode(StretchMode::Slice, 2);
    p.onsetsSec = {5.0};  // outside: ignored
    p.sliceFill = SliceFill::PingPong;
    const std::vector<float> pingPong = stretchAudio(ramp, p).samples[0];
    const std::vector<float>& in = ramp.samples[0];
    EXPECT_EQ(pingPong[std::size_t(m - 1)], in[std::size_t(m - 1)]);
    EXPECT_EQ(pingPong[std::size_t(m)], in[std::size_t(m - 2)]);
    EXPECT_EQ(pingPong[std::size_t(m + 1)], in[std::size_t(m - 3)]);
    // The ramp crosses zero upwards at its middle, the loop start.
    const int64_t u = m / 2, span = m - u - 1;
    EXPECT_EQ(pingPong[std::size_t(m - 1 + span)], in[std::size_t(u)]);
    EXPECT_EQ(pingPong[std::size_t(m + span)], in[std::size_t(u + 1)]);

    p.sliceFill = SliceFill::None;
    const std::vector<float> silent = stretchAudio(ramp, p).samples[0];
    EXPECT_EQ(silent[std::size_t(m + 10)], 0.0f);
    EXPECT_NEAR(silent[std::size_t(m - 1)], 0, 0.01);  // faded out

    p.sliceFill = SliceFill::Loop;
    const std::vector<float> loop = stretchAudio(ramp, p).samples[0];
    // Past the end it plays on from the loop start, a period of m - u.
    EXPECT_EQ(loop[std::size_t(m + 200)], in[std::size_t(u + 200)]);
    EXPECT_EQ(loop[std::size_t(m + 200 + (m - u))], in[std::size_t(u + 200)]);

    // Shortened: cut with a fade-out of at most 3 ms.
    const std::vector<float> shorter = stretchAudio(ramp, withMode(StretchMode::Slice, 0.5)).samples[0];
    ASSERT_EQ(shorter.size(), std::size_t(m / 2));
    EXPECT_EQ(shorter[10], in[10]);
    EXPECT_NEAR(shorter.back(), 0, 0.01);
}

TEST(Stretch, RefusedWhenTheResultWouldNotFit) {
    setMemoryRoomHook([] { return int64_t(1000); });
    const std::string text = refusal(dsptest::sine(48000, 440, 0.1), StretchParams{.ratio = 2});
    const std::string slice = refusal(dsptest::sine(48000, 440, 0.1), withMode(StretchMode::Slice, 2));
    setMemoryRoomHook({});
    EXPECT_EQ(text.rfind("stretch: not enough memory for the result (", 0), 0u) << text;
    EXPECT_EQ(slice.rfind("stretch: not enough memory", 0), 0u) << slice;
}

TEST(Stretch, SpectralPeaksAndTheirOwners) {
    std::vector<int> owner, peaks;
    EXPECT_FALSE(findSpectralPeaks(std::vector<double>(10, 0.0), owner, peaks));
    EXPECT_FALSE(findSpectralPeaks(std::vector<double>(10, 1.0), owner, peaks));
    const std::vector<double> mag{0, 1, 2, 5, 2, 1, 0.5, 1, 4, 1, 0, 0};
    ASSERT_TRUE(findSpectralPeaks(mag, owner, peaks));
    EXPECT_EQ(peaks, (std::vector<int>{3, 8}));
    EXPECT_EQ(owner, (std::vector<int>{3, 3, 3, 3, 3, 3, 3, 8, 8, 8, 8, 8}));
}

TEST(Stretch, TimeMaps) {
    const TimeMap flat = TimeMap::linear(100, 200);
    EXPECT_DOUBLE_EQ(flat.inputAt(50), 25);
    EXPECT_DOUBLE_EQ(flat.inputAt(-10), -10);
    EXPECT_DOUBLE_EQ(flat.inputAt(210), 110);
    EXPECT_EQ(TimeMap::linear(0, 5).input.size(), 1u);

    // Slower: slope 1 around the onset at 1000 (at most 100 each side).
    const TimeMap map = TimeMap::withTransients(4000, 8000, {0, 1000, 1000, 9000}, 100, 100);
    EXPECT_EQ(map.input, (std::vector<double>{0, 900, 1100, 4000}));
    EXPECT_EQ(map.output, (std::vector<double>{0, 1900, 2100, 8000}));
    EXPECT_DOUBLE_EQ(map.inputAt(2000), 1000);
    // Faster: the spans between run at half the ratio.
    const TimeMap quick = TimeMap::withTransients(4000, 2000, {2000}, 1e9, 1e9);
    const double e = 0.5 / 1.5;
    EXPECT_NEAR(quick.input[1], 2000 - 2000 * e, 1e-9);
    EXPECT_NEAR((quick.output[1] - quick.output[0]) / (quick.input[1] - quick.input[0]), 0.25, 1e-12);
}
