#include "dravkit/dsp/spectral.h"

#include <gtest/gtest.h>

#include <random>
#include <stdexcept>
#include <string>

#include "signals.h"

using namespace dravkit;

namespace {

std::string fftRefusal(int n) {
    try {
        Fft fft(n);
    } catch (const std::invalid_argument& e) {
        return e.what();
    }
    return "";
}

}  // namespace

TEST(Fft, SizeRule) {
    for (int n : {16, 48, 80, 240, 2048, 64, 96}) {
        EXPECT_TRUE(Fft::isSupportedSize(n)) << n;
        EXPECT_EQ(fftRefusal(n), "") << n;
    }
    for (int n : {14, 17})
        EXPECT_EQ(fftRefusal(n), "Fft: size must be even and >= 16 (got " + std::to_string(n) + ")");
    for (int n : {24, 112, 18}) {
        EXPECT_FALSE(Fft::isSupportedSize(n)) << n;
        EXPECT_EQ(fftRefusal(n), "Fft: size " + std::to_string(n) +
                                     " is not supported (2^k \xC3\x97 1, 3, 5 or 15, k \xE2\x89\xA5 4)");
    }
}

TEST(Fft, ConstantRoundTripAndEdgeBins) {
    for (int n : {16, 240, 2048}) {
        Fft fft(n);
        const int bins = n / 2 + 1;
        std::vector<float> ones(static_cast<std::size_t>(n), 1.0f), re(static_cast<std::size_t>(bins)), im(static_cast<std::size_t>(bins));
        fft.forward(ones.data(), re.data(), im.data());
        EXPECT_FLOAT_EQ(re[0], float(n));
        for (int k = 1; k < bins; ++k) {
            EXPECT_NEAR(re[std::size_t(k)], 0, 1e-4) << n << " " << k;
            EXPECT_NEAR(im[std::size_t(k)], 0, 1e-4);
        }

        std::mt19937 random(n);
        std::uniform_real_distribution<float> u(-1, 1);
        std::vector<float> x(static_cast<std::size_t>(n)), back(static_cast<std::size_t>(n));
        for (float& v : x) v = u(random);
        fft.forward(x.data(), re.data(), im.data());
        EXPECT_EQ(im[0], 0.0f);
        EXPECT_EQ(im[std::size_t(n / 2)], 0.0f);
        // The inverse ignores whatever the edge bins' imaginary parts hold.
        im[0] = 5;
        im[std::size_t(n / 2)] = -5;
        fft.inverse(re.data(), im.data(), back.data());
        EXPECT_LT(dsptest::maxDifference(x, back), 2e-6) << n;
    }
}

TEST(Windows, HannAndKinds) {
    EXPECT_EQ(makeWindow(WindowKind::Hann, 4, true), (std::vector<float>{0, 0.5f, 1, 0.5f}));
    const std::vector<float> symmetric = makeWindow(WindowKind::Hann, 4, false);
    ASSERT_EQ(symmetric.size(), 4u);
    EXPECT_NEAR(symmetric[1], 0.75, 1e-7);
    EXPECT_NEAR(symmetric[3], 0, 1e-7);
    EXPECT_TRUE(makeWindow(WindowKind::Hann, 0, true).empty());
    EXPECT_EQ(makeWindow(WindowKind::Blackman, 1, true), std::vector<float>{1});
    EXPECT_EQ(makeWindow(WindowKind(9), 3, true), (std::vector<float>{1, 1, 1}));
    EXPECT_NEAR(makeWindow(WindowKind::Hamming, 4, true)[0], 0.08, 1e-7);
    EXPECT_NEAR(makeWindow(WindowKind::BlackmanHarris, 4, true)[0], 0.00006, 1e-7);
}

TEST(Stft, RefusalsAndFramesOutsideTheSignal) {
    try {
        Stft s(64, 0, WindowKind::Hann);
        FAIL();
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "Stft: hop must be > 0");
    }
    try {
        Stft s(100, 0, WindowKind::Hann);
        FAIL();
    } catch (const std::invalid_argument& e) {
        EXPECT_EQ(std::string(e.what()).rfind("Fft: size 100 is not supported", 0), 0u);
    }

    // A frame half before the start equals one over the zero-padded signal.
    const int n = 64;
    std::vector<float> signal(100);
    for (std::size_t i = 0; i < signal.size(); ++i) signal[i] = float(std::sin(0.3 * double(i)));
    std::vector<float> padded(static_cast<std::size_t>(n / 2), 0.0f);
    padded.insert(padded.end(), signal.begin(), signal.end());
    Stft stft(n, 16, WindowKind::Hann);
    std::vector<float> re1(n / 2 + 1), im1(n / 2 + 1), re2(n / 2 + 1), im2(n / 2 + 1);
    stft.analyze(signal.data(), int64_t(signal.size()), -n / 2, re1.data(), im1.data());
    stft.analyze(padded.data(), int64_t(padded.size()), 0, re2.data(), im2.data());
    EXPECT_LT(dsptest::maxDifference(re1, re2), 1e-6);
    EXPECT_LT(dsptest::maxDifference(im1, im2), 1e-6);
    // Wholly past the end: silence.
    stft.analyze(signal.data(), int64_t(signal.size()), 500, re1.data(), im1.data());
    for (float v : re1) EXPECT_EQ(v, 0.0f);
}

TEST(OverlapAdd, NothingAddedGivesZerosAndFramesRebuildTheSignal) {
    OverlapAdd ola(64, WindowKind::Hann);
    ola.begin(0, 10);
    EXPECT_EQ(ola.finish(), std::vector<float>(10, 0.0f));

    // Analysis and synthesis at hop n / 4 give the signal back.
    std::vector<float> signal(1000);
    for (std::size_t i = 0; i < signal.size(); ++i) signal[i] = float(std::sin(0.05 * double(i)) + 0.3);
    Stft stft(64, 16, WindowKind::Hann);
    std::vector<float> re(33), im(33);
    ola.begin(0, int64_t(signal.size()));
    for (int64_t start = -48; start < int64_t(signal.size()); start += 16) {
        stft.analyze(signal.data(), int64_t(signal.size()), start, re.data(), im.data());
        ola.add(re.data(), im.data(), start);
    }
    EXPECT_LT(dsptest::maxDifference(ola.finish(), signal), 1e-5);
}

TEST(Resample, StepOneKeepsTheInputAndEmptyEnds) {
    const SincTable table(32, 9.0, 512);
    EXPECT_EQ(table.values.size(), 32u * 512 + 2);
    EXPECT_FLOAT_EQ(table.values[0], 1.0f);
    EXPECT_EQ(table.values.back(), 0.0f);
    EXPECT_NEAR(besselI0(0), 1, 1e-15);
    EXPECT_NEAR(besselI0(9), 1093.588354511375, 1e-9);

    std::vector<float> x(500);
    std::mt19937 random(3);
    std::uniform_real_distribution<float> u(-1, 1);
    for (float& v : x) v = u(random);
    EXPECT_LT(dsptest::maxDifference(resampleChannel(table, x.data(), 500, 1.0, 500, 0, 1), x), 1e-6);

    AudioBuffer b(44100, 2, 0);
    b.samples[0] = x;
    b.samples[1] = x;
    const AudioBuffer none = resampleToLength(b, 0, table);
    EXPECT_EQ(none.channels, 2);
    ASSERT_EQ(none.samples.size(), 2u);
    EXPECT_TRUE(none.samples[0].empty());
    const AudioBuffer fromNothing = resampleToLength(AudioBuffer(44100, 2, 0), 7, table);
    EXPECT_EQ(fromNothing.samples[1], std::vector<float>(7, 0.0f));
    const AudioBuffer same = resampleToLength(b, 500, table);
    EXPECT_LT(dsptest::maxDifference(same.samples[1], x), 1e-6);
    EXPECT_EQ(same.sampleRate, 44100);
}

TEST(AudioBuffer, ConsistencyMonoAndInterleaved) {
    AudioBuffer b(48000, 2, 3);
    b.samples[0] = {1, 1, 1};
    EXPECT_TRUE(b.isConsistent());
    EXPECT_EQ(b.mono(), (std::vector<float>{0.5f, 0.5f, 0.5f}));
    b.samples[1][2] = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(b.mono()[2], 0.5f);  // a bad sample counts as silence

    EXPECT_EQ(AudioBuffer(48000, -2, 5).channels, 0);
    EXPECT_TRUE(AudioBuffer(48000, -2, 5).samples.empty());

    AudioBuffer uneven(48000, 2, 3);
    uneven.samples[1].pop_back();
    AudioBuffer wrongCount(48000, 2, 3);
    wrongCount.channels = 3;
    for (const AudioBuffer& bad : {uneven, wrongCount, AudioBuffer(0, 1, 3)}) EXPECT_FALSE(bad.isConsistent());

    const float interleaved[] = {1, 2, 3, 4, 5, 6};
    const AudioBuffer i = AudioBuffer::fromInterleaved(interleaved, 3, 2, 8000);
    EXPECT_EQ(i.samples[0], (std::vector<float>{1, 3, 5}));
    EXPECT_EQ(i.samples[1], (std::vector<float>{2, 4, 6}));
    EXPECT_DOUBLE_EQ(i.seconds(), 3.0 / 8000);
}
