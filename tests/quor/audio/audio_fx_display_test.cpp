// The palettes' value texts and sizes, their FFT, and the meters, history
// and spectrum fed by a running processor on a clock the test moves.
#include "quor/audio/audio_fx_display.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

#include "dravkit/dsp/spectral.h"
#include "tests/quor/audio/palette_fixture.h"

namespace palettetest {
namespace {

TEST(AudioFxValueText, ByUnit) {
    const afx::EffectSpec& eq = *afx::findEffect("eq");
    const afx::EffectSpec& comp = *afx::findEffect("compressor");
    struct Case {
        const afx::ParamSpec* param;
        double value;
        const char* text;
    };
    const Case cases[] = {
        {eq.param("b1Gain"), 0.03, "0.0 dB"},  {eq.param("b1Gain"), 0.05, "+0.1 dB"},
        {eq.param("b1Gain"), -0.03, "0.0 dB"}, {eq.param("b1Gain"), -6.26, "-6.3 dB"},
        {eq.param("b1Gain"), 12, "+12.0 dB"},  {eq.param("b2Hz"), 999, "999 Hz"},
        {eq.param("b2Hz"), 1000, "1.00 kHz"},  {eq.param("highCutHz"), 16000, "16.00 kHz"},
        {comp.param("ratio"), 4, "4.0:1"},     {comp.param("attack"), 10, "10.0 ms"},
        {eq.param("b1Q"), 0.707, "0.71"},
    };
    for (const Case& c : cases) EXPECT_EQ(quor::audioFxValueText(*c.param, c.value), c.text) << c.value;
}

TEST(AudioFxPalette, SizesAndGraphs) {
    struct Case {
        const char* id;
        float w, h;
        bool graph;
    };
    for (const Case& c : {Case{"eq", 440, 300, true}, Case{"compressor", 400, 270, true},
                          Case{"limiter", 360, 250, true}, Case{"gate", 360, 250, false},
                          Case{"reverb", 360, 250, false}}) {
        float w = 0, h = 0;
        quor::audioFxPaletteSize(c.id, w, h);
        EXPECT_EQ(w, c.w) << c.id;
        EXPECT_EQ(h, c.h) << c.id;
        EXPECT_EQ(quor::audioFxHasGraph(c.id), c.graph) << c.id;
    }
}

TEST(FftInPlace, AgreesWithTheRealFft) {
    constexpr int n = 4096;
    std::vector<float> signal(n), re(n), im(n, 0.f);
    for (int i = 0; i < n; ++i)
        signal[std::size_t(i)] = float(0.7 * std::sin(2 * std::numbers::pi * 1000 * i / 48000) +
                                       0.2 * std::cos(2 * std::numbers::pi * 5123.4 * i / 48000));
    re = signal;
    quor::fftInPlace(re.data(), im.data(), n);
    dravkit::Fft fft(n);
    std::vector<float> wantRe(n / 2 + 1), wantIm(n / 2 + 1);
    fft.forward(signal.data(), wantRe.data(), wantIm.data());
    double worst = 0, peak = 0;
    for (int k = 0; k <= n / 2; ++k) {
        peak = std::max(peak, double(std::hypot(wantRe[std::size_t(k)], wantIm[std::size_t(k)])));
        worst = std::max(worst, double(std::hypot(re[std::size_t(k)] - wantRe[std::size_t(k)],
                                                  im[std::size_t(k)] - wantIm[std::size_t(k)])));
    }
    EXPECT_GT(peak, 1000);
    EXPECT_LT(worst, peak * 1e-4);
    // The upper half mirrors the lower, as a real signal's spectrum does.
    EXPECT_NEAR(re[n - 85], re[85], peak * 1e-4);
    EXPECT_NEAR(im[n - 85], -im[85], peak * 1e-4);

    for (int bad : {0, 3, 4095, -8}) EXPECT_THROW(quor::fftInPlace(re.data(), im.data(), bad), std::invalid_argument);
}

using Meters = PaletteTest;

TEST_F(Meters, DisplaysFallHoldsKeepAndHistoryFillsWhilePlaying) {
    auto comp = afx::makeProcessor(afx::compressor, 48000, {});
    quor::AudioFxGraphState s;
    double t = 10;
    // Loud for a while: well over the threshold, so it is turned down.
    for (int i = 0; i < 10; ++i, t += 0.05) {
        feedSine(*comp, 440, 0.5f, 2400, afx::compressor);
        quor::updateAudioFxMeters(s, comp.get(), true, t);
    }
    EXPECT_NEAR(s.input.display, 20 * std::log10(0.5), 0.1);
    EXPECT_LT(s.output.display, s.input.display - 3);
    EXPECT_GT(s.reduction.display, 3);
    // Output and input differ by the reduction (make-up is 0).
    EXPECT_NEAR(s.input.display - s.output.display, s.reduction.display, 1.5);
    EXPECT_EQ(s.historyCount, 10);
    EXPECT_TRUE(quor::audioFxGraphBusy(s));

    // Silence from here (nothing fed), frames 0.07 s apart: the displays
    // fall 30 dB a second, the holds stay 1.2 s and then fall 20 dB a second;
    // no history is added.
    const float in = s.input.display, gr = s.reduction.display;
    const double last = t - 0.05;
    struct Step {
        int frame;
        float inDisplay, inHold;
    };
    const Step steps[] = {{1, in - 2.1f, in}, {7, in - 14.7f, in}, {17, in - 35.7f, in}, {18, in - 37.8f, in - 1.4f},
                          {19, in - 39.9f, in - 2.8f}};
    int frame = 0;
    for (const Step& step : steps) {
        while (frame < step.frame) quor::updateAudioFxMeters(s, comp.get(), true, last + 0.07 * ++frame);
        EXPECT_NEAR(s.input.display, step.inDisplay, 0.01) << step.frame;
        EXPECT_NEAR(s.input.hold, step.inHold, 0.01) << step.frame;
    }
    EXPECT_NEAR(s.reduction.display, std::max(0.f, gr - 39.9f), 0.01);
    EXPECT_EQ(s.historyCount, 10);

    // A long gap counts as a quarter second; stopped, busy for 2.5 s more.
    const double now = last + 0.07 * frame + 5;
    quor::updateAudioFxMeters(s, nullptr, false, now);
    EXPECT_NEAR(s.input.display, in - 39.9f - 7.5f, 0.01);
    EXPECT_FALSE(quor::audioFxGraphBusy(s));
    s.playingSeen = now - 2.4;
    EXPECT_TRUE(quor::audioFxGraphBusy(s));
}

TEST_F(Meters, HistoryKeepsTheNewest300) {
    auto gain = afx::makeProcessor(afx::gain, 48000, {});
    quor::AudioFxGraphState s;
    for (int i = 0; i < 305; ++i) {
        feedSine(*gain, 440, float(i + 1) / 1000, 480, afx::gain);
        quor::updateAudioFxMeters(s, gain.get(), true, 1 + i * 0.01);
    }
    ASSERT_EQ(s.historyCount, 300);
    EXPECT_NEAR(s.historyAt(0).input, 20 * std::log10(6 / 1000.0), 0.05);
    EXPECT_NEAR(s.historyAt(299).input, 20 * std::log10(305 / 1000.0), 0.05);
}

TEST_F(Meters, SpectrumPeaksAtItsSineAndDecaysAfterPlayback) {
    auto eq = afx::makeProcessor(afx::eq, 48000, {});
    quor::AudioFxGraphState s;
    constexpr int bins = 210;
    // Too few samples yet: nothing to show.
    feedSine(*eq, 1000, 0.5f, 1000, afx::eq);
    quor::updateAudioFxSpectrum(s, eq.get(), true, bins, 1);
    EXPECT_TRUE(std::all_of(s.bins.begin(), s.bins.end(), [](float b) { return b == -120; }));
    feedSine(*eq, 1000, 0.5f, 4096, afx::eq);
    quor::updateAudioFxSpectrum(s, eq.get(), true, bins, 1.02);
    const int expected = int(bins * std::log(1000.0 / 20) / std::log(1000.0));
    const auto top = std::max_element(s.bins.begin(), s.bins.end());
    EXPECT_NEAR(int(top - s.bins.begin()), expected, 1);
    EXPECT_NEAR(*top, 20 * std::log10(0.5), 1.5);
    EXPECT_LT(s.bins[std::size_t(expected / 2)], *top - 60);

    // Stopped: 40 dB a second, a frame's step at most a quarter second.
    quor::updateAudioFxSpectrum(s, eq.get(), false, bins, 1.52);
    EXPECT_NEAR(*std::max_element(s.bins.begin(), s.bins.end()), 20 * std::log10(0.5) - 10, 1.5);
    // Another width starts over.
    quor::updateAudioFxSpectrum(s, eq.get(), false, 100, 1.6);
    EXPECT_EQ(s.bins.size(), 100u);
    EXPECT_EQ(*std::max_element(s.bins.begin(), s.bins.end()), -120);
}

}  // namespace
}  // namespace palettetest
