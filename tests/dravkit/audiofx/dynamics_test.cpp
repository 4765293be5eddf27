#include <gtest/gtest.h>

#include "dravkit/audiofx/processors.h"
#include "signals.h"

using namespace fxtest;

namespace {

Stereo square(double dBFS, double hz, size_t frames) {
    Stereo s(frames);
    float a = float(std::pow(10.0, dBFS / 20));
    size_t half = size_t(kRate / hz / 2);
    for (size_t i = 0; i < frames; ++i) s.left[i] = s.right[i] = (i / half) % 2 ? -a : a;
    return s;
}

}  // namespace

TEST(Compressor, StaticCurve) {
    struct Case {
        double threshold, ratio, knee, input, want;
    };
    for (const Case& c : std::vector<Case>{{-18, 4, 6, -30, -30},
                                          {-18, 4, 6, -6, -15},
                                          {-18, 4, 6, -18, -18.5625},
                                          {-18, 4, 0, -19, -19},
                                          {-18, 4, 0, -10, -16},
                                          {-18, 0.5, 0, -10, -10},
                                          {-18, 4, -3, -10, -16}})
        EXPECT_DOUBLE_EQ(fx::compressorCurveDb(c.threshold, c.ratio, c.knee, c.input), c.want)
            << c.threshold << " " << c.ratio << " " << c.knee << " " << c.input;
}

// A square wave at −6 dBFS into threshold −18, ratio 4, knee 6 settles at
// −15 dB plus the make-up; the reduction reaches 63 % of its 9 dB in about
// the attack time and the meters report it.
TEST(Compressor, SettlesOnTheCurveWithItsAttackAndRelease) {
    auto c = make(fx::compressor);
    Stereo s = square(-6, 100, 96000);
    Params p(fx::compressor, {{"threshold", -18}, {"ratio", 4}, {"knee", 6}, {"makeup", 3}, {"attack", 10}});
    run(*c, s, p.values);
    EXPECT_NEAR(dB(peak(s.left, 72000, 96000)), -15 + 3, 0.01);
    EXPECT_NEAR(c->takeMeters().reduction, 9, 0.01);

    // Attack: the gain falls through 3 + (−9 × 0.632) dB about 10 ms in.
    auto fresh = make(fx::compressor);
    Stereo step = constant(0.5012, 4800);
    run(*fresh, step, Params(fx::compressor, {{"attack", 10}}).values);
    size_t at = 0;
    while (at < step.size() && dB(step.left[at] / 0.5012) > -9 * 0.632) ++at;
    EXPECT_NEAR(double(at) / kRate * 1000, 10, 0.5);

    // Release: after the level drops under the knee, 63 % of the way back
    // within about the release time.
    Stereo quiet = constant(0.001, 48000);
    run(*fresh, quiet, Params(fx::compressor, {{"attack", 10}, {"release", 150}}).values);
    size_t back = 0;
    while (back < quiet.size() && dB(quiet.left[back] / 0.001) < -9 * 0.368) ++back;
    EXPECT_NEAR(double(back) / kRate * 1000, 150, 5);

    // Silence: no reduction, the make-up gain holds.
    auto silent = make(fx::compressor);
    Stereo tiny = constant(1e-6, 4800);
    run(*silent, tiny, Params(fx::compressor, {{"makeup", 6}}).values);
    EXPECT_NEAR(tiny.left[4000] / 1e-6, std::pow(10.0, 0.3), 1e-3);
    EXPECT_EQ(silent->takeMeters().reduction, 0);
}

TEST(Limiter, DelaysByItsLookaheadAndNeverPassesTheCeiling) {
    auto l = make(fx::limiter);
    ASSERT_EQ(l->latency(), 240);
    Stereo click(2000);
    click.left[1000] = 0.25f;
    click.right[1000] = -0.125f;
    run(*l, click, Params(fx::limiter).values);
    EXPECT_EQ(click.left[1240], 0.25f);
    EXPECT_EQ(click.right[1240], -0.125f);
    EXPECT_EQ(peak(click.left, 0, 1240), 0);
    EXPECT_EQ(l->takeMeters().reduction, 0);

    // Loud noise with the ceiling moving: nothing passes it.
    auto loud = make(fx::limiter);
    Stereo s = noise(96000, 3, 4.0);
    run(*loud, s, Params(fx::limiter, {{"ceiling", -3}}).values, 512);
    double ceiling = std::pow(10.0, -3.0 / 20);
    EXPECT_LE(peak(s.left, 0, s.size()), ceiling);
    EXPECT_LE(peak(s.right, 0, s.size()), ceiling);
    EXPECT_GT(loud->takeMeters().reduction, 10);

    // A full-scale sample comes out at the ceiling at most, and the samples
    // ahead of it are turned down progressively.
    auto one = make(fx::limiter);
    Stereo steady = constant(0.5, 4000);
    steady.left[2000] = steady.right[2000] = 1;
    run(*one, steady, Params(fx::limiter).values);
    EXPECT_LE(steady.left[2240], float(std::pow(10.0, -1.0 / 20)));
    for (size_t i = 2001; i < 2240; ++i) EXPECT_LE(steady.left[i], steady.left[i - 1] + 1e-7) << i;
    EXPECT_EQ(steady.left[1999], 0.5f);  // before the ramp: untouched
    EXPECT_LT(steady.left[2000], 0.5f);
}

// A loud sound decaying above the ceiling for longer than the lookahead makes
// the required gain rise at every sample. The gain applied to each output
// sample stays at most the average, over the lookahead, of the smallest gain
// each window of n + 1 input samples requires.
TEST(Limiter, LongDecayKeepsToTheWindowMinimum) {
    auto l = make(fx::limiter);
    const int n = l->latency();
    Stereo s(12000);
    for (size_t i = 0; i < s.size(); ++i)
        s.left[i] = s.right[i] = i < 2400 ? 0.1f : float(4.0 * std::exp(-double(i - 2400) / 480));
    Stereo in = s;
    run(*l, s, Params(fx::limiter, {{"release", 1}}).values);
    double ceiling = std::pow(10.0, -1.0 / 20);
    std::vector<double> required(s.size()), windowMin(s.size());
    for (size_t i = 0; i < s.size(); ++i) required[i] = std::min(1.0, ceiling / std::fabs(in.left[i]));
    for (size_t i = 0; i < s.size(); ++i) {
        windowMin[i] = 1;
        for (size_t j = i >= size_t(n) ? i - size_t(n) : 0; j <= i; ++j) windowMin[i] = std::min(windowMin[i], required[j]);
    }
    int over = 0;
    for (size_t t = size_t(2 * n); t < s.size(); ++t) {
        double bound = 0;
        for (size_t k = t - size_t(n) + 1; k <= t; ++k) bound += windowMin[k];
        bound /= n;
        double applied = s.left[t] / in.left[t - size_t(n)];
        over += applied > bound * (1 + 1e-5);
    }
    EXPECT_EQ(over, 0);
    EXPECT_LE(peak(s.left, 0, s.size()), ceiling);
}

TEST(Gate, HysteresisHoldAndRange) {
    auto level = [](double dBFS) { return std::pow(10.0, dBFS / 20); };
    Params p(fx::gate, {{"threshold", -40}, {"range", 40}, {"hold", 50}, {"attack", 1}, {"release", 20}});
    auto g = make(fx::gate);
    Stereo open = constant(level(-30), 9600);
    run(*g, open, p.values);
    EXPECT_NEAR(open.left[9599] / level(-30), 1, 1e-6);

    // 2 dB under the threshold: still open a second later.
    Stereo near = constant(level(-42), 48000);
    run(*g, near, p.values);
    EXPECT_NEAR(near.left[47999] / level(-42), 1, 1e-6);

    // 5 dB under: open through the hold, then down to the floor (−40 dB).
    Stereo under = constant(level(-45), 48000);
    run(*g, under, p.values);
    EXPECT_NEAR(under.left[2300] / level(-45), 1, 1e-3);  // within the 50 ms hold
    EXPECT_LT(under.left[2600] / level(-45), 0.99);       // closing after it
    EXPECT_NEAR(dB(under.left[47999] / level(-45)), -40, 0.01);

    // Range 0: the floor is 1, nothing changes.
    auto none = make(fx::gate);
    Stereo x = noise(9600, 5, 0.001), y = x;
    run(*none, x, Params(fx::gate, {{"range", 0}}).values);
    EXPECT_EQ(x.left, y.left);
}

TEST(Gate, StartsClosedAfterAReset) {
    auto g = make(fx::gate);
    Params p(fx::gate, {{"attack", 5}});
    Stereo a = constant(0.5, 4800);
    run(*g, a, p.values);
    g->reset();
    Stereo b = constant(0.5, 4800);
    run(*g, b, p.values);
    // From the −40 dB floor, one attack step on the first sample.
    EXPECT_NEAR(b.left[0] / 0.5, 0.01 + 0.99 * (1 - std::exp(-1.0 / 240)), 1e-6);
    size_t at = 0;
    while (b.left[at] / 0.5 < 0.632) ++at;
    EXPECT_NEAR(double(at) / kRate * 1000, 5, 0.3);
}
