#include <gtest/gtest.h>

#include <complex>

#include "dravkit/audiofx/processors.h"
#include "signals.h"

using namespace fxtest;

namespace {

// The gain in dB of an impulse response at a frequency (a direct DFT bin).
double gainAt(const std::vector<float>& ir, double hz) {
    std::complex<double> sum = 0;
    double w = 2 * std::numbers::pi * hz / kRate;
    for (size_t n = 0; n < ir.size(); ++n) sum += double(ir[n]) * std::polar(1.0, -w * double(n));
    return 20 * std::log10(std::abs(sum));
}

std::vector<double> presetValues(const char* key) {
    const fx::Preset* p = fx::findPreset("eq", key);
    Params values(fx::eq, p ? p->values : std::vector<std::pair<std::string, double>>{});
    return values.values;
}

}  // namespace

// The EQ's measured response is the one its palette draws.
TEST(Equaliser, ImpulseResponseMatchesTheDrawnCurve) {
    std::vector<std::vector<double>> cases;
    for (const char* key : {"flat", "voice", "warmth", "lowcut80"}) cases.push_back(presetValues(key));
    // Every section at once, the cuts near their ends and the output gain.
    cases.push_back(Params(fx::eq, {{"lowCut", 1}, {"lowCutHz", 20}, {"b1Gain", -6}, {"b1Q", 2}, {"b2Gain", 9},
                                    {"b2Q", 6}, {"b3Gain", -12}, {"b3Q", 0.3}, {"b4Gain", 4}, {"highCut", 1},
                                    {"highCutHz", 12000}, {"output", 6}})
                        .values);
    for (size_t c = 0; c < cases.size(); ++c) {
        auto eq = make(fx::eq);
        Stereo s(1 << 15);
        s.left[0] = s.right[0] = 1;
        run(*eq, s, cases[c]);
        EXPECT_EQ(s.left, s.right);
        for (double hz = 20; hz <= 20000; hz *= 1.12) {
            double want = fx::eqResponseDb(cases[c], kRate, hz, -1);
            EXPECT_NEAR(gainAt(s.left, hz), want, 0.05) << "case " << c << " at " << hz << " Hz";
        }
    }
}

TEST(Equaliser, DefaultsPassBitForBit) {
    auto eq = make(fx::eq);
    Stereo in = noise(20000), out = in;
    run(*eq, out, Params(fx::eq).values, 1000);
    EXPECT_EQ(out.left, in.left);
    EXPECT_EQ(out.right, in.right);
}

TEST(Equaliser, ResponseBandsAndSwitches) {
    std::vector<double> defaults = Params(fx::eq).values;
    for (double hz : {20.0, 1000.0, 19000.0}) EXPECT_EQ(fx::eqResponseDb(defaults, kRate, hz, -1), 0);
    EXPECT_EQ(fx::eqResponseDb({}, kRate, 440, -1), 0);  // missing values are the defaults
    std::vector<double> louder = Params(fx::eq, {{"output", 6}}).values;
    EXPECT_EQ(fx::eqResponseDb(louder, kRate, 440, -1), 6);
    for (int band = 0; band < 6; ++band) EXPECT_EQ(fx::eqResponseDb(louder, kRate, 440, band), 0);

    // A bell turns on at 0.01 dB, not below.
    EXPECT_EQ(fx::eqResponseDb(Params(fx::eq, {{"b2Gain", 0.005}}).values, kRate, 400, 2), 0);
    EXPECT_NEAR(fx::eqResponseDb(Params(fx::eq, {{"b2Gain", 0.01}}).values, kRate, 400, 2), 0.01, 1e-6);

    // The low cut at 20 Hz is a Butterworth high pass: −3 dB at 20 Hz; a cut
    // frequency past 0.49 × rate is designed there.
    std::vector<double> cut = Params(fx::eq, {{"lowCut", 1}, {"lowCutHz", 20}}).values;
    EXPECT_NEAR(fx::eqResponseDb(cut, kRate, 20, 0), -3.0103, 1e-3);
    std::vector<double> high = Params(fx::eq, {{"highCut", 1}, {"highCutHz", 30000}}).values;
    std::vector<double> edge = Params(fx::eq, {{"highCut", 1}, {"highCutHz", 0.49 * kRate}}).values;
    EXPECT_EQ(fx::eqResponseDb(high, kRate, 10000, 5), fx::eqResponseDb(edge, kRate, 10000, 5));
}

// The low cut switched on mid-stream starts from a cleared state; its
// frequency moving while on keeps the state (no click).
TEST(Equaliser, SectionsStartCleanAndGlide) {
    auto eq = make(fx::eq);
    Stereo s = constant(0.5, 4800);
    run(*eq, s, Params(fx::eq).values);
    Stereo step = constant(0.5, 4800);
    run(*eq, step, Params(fx::eq, {{"lowCut", 1}, {"lowCutHz", 100}}).values);
    // A high pass fed a constant from a cleared state passes the step first.
    EXPECT_NEAR(step.left[0], 0.5 * 0.99, 0.01);
    EXPECT_LT(std::fabs(step.left[4799]), 1e-3);
    Stereo glide = constant(0.5, 4800);
    run(*eq, glide, Params(fx::eq, {{"lowCut", 1}, {"lowCutHz", 300}}).values);
    EXPECT_LT(peak(glide.left, 0, 4800), 0.01);
}

TEST(DeEsser, TurnsDownOnlyTheLoudHighBandByAtMostItsRange) {
    auto change = [](double hz, double dBFS, double range) {
        auto d = make(fx::deesser);
        Stereo s = sine(hz, dBFS, 48000), in = s;
        run(*d, s, Params(fx::deesser, {{"frequency", 2000}, {"threshold", -30}, {"range", range}}).values);
        return dB(rms(s.left, 24000, 48000) / rms(in.left, 24000, 48000));
    };
    // A tone far above the frequency is nearly all high band: turned down by
    // about the range, and no further when it gets louder (the cap).
    double capped = change(20000, -12, 8);
    EXPECT_LT(capped, -7);
    EXPECT_GT(capped, -8);
    EXPECT_NEAR(change(20000, -3, 8), capped, 0.05);
    EXPECT_LT(change(20000, -3, 24), capped - 5);  // a wider range goes further
    // Range 0 or below turns nothing down; a low tone is left alone.
    EXPECT_NEAR(change(20000, -3, 0), 0, 1e-6);
    EXPECT_NEAR(change(20000, -3, -5), 0, 1e-6);
    EXPECT_NEAR(change(200, -3, 8), 0, 0.01);

    // Silence stays silent, with no reduction.
    auto d = make(fx::deesser);
    Stereo quiet(48000);
    run(*d, quiet, Params(fx::deesser).values);
    EXPECT_EQ(peak(quiet.left, 0, 48000), 0);
}
