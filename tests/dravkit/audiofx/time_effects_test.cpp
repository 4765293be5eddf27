#include <gtest/gtest.h>

#include "dravkit/audiofx/processors.h"
#include "signals.h"

using namespace fxtest;

TEST(Gain, PlainGainAndNormalisation) {
    auto g = make(fx::gain);
    Stereo x = noise(4800), y = x;
    run(*g, x, Params(fx::gain).values);
    EXPECT_EQ(x.left, y.left);

    // Normalisation adds the play program's fourth slot, gliding over ~10 ms.
    auto n = make(fx::gain);
    Stereo a = constant(0.25, 4800), b = constant(0.25, 9600);
    run(*n, a, Params(fx::gain).values);
    run(*n, b, Params(fx::gain, {{"gain", 2}, {"normalize", 1}, {"norm", 4}}).values);
    EXPECT_NEAR(dB(b.left[480] / 0.25), 6 * (1 - std::exp(-1.0)), 0.01);
    EXPECT_NEAR(dB(b.left[9599] / 0.25), 6, 1e-4);
    // Switched off, the fourth slot is ignored.
    auto off = make(fx::gain);
    Stereo c = constant(0.25, 4800);
    run(*off, c, Params(fx::gain, {{"norm", 12}}).values);
    EXPECT_EQ(c.left[4799], 0.25f);
}

TEST(Delay, EchoesTimeFeedbackAndPingPong) {
    // Ping-pong at 100 % mix: a click on both sides comes back left, right, left.
    auto d = make(fx::delay);
    Stereo s(3000);
    s.left[0] = s.right[0] = 1;
    run(*d, s, Params(fx::delay, {{"time", 10}, {"feedback", 50}, {"mix", 100}, {"pingpong", 1}, {"damping", 20000}}).values);
    auto around = [](const std::vector<float>& v, size_t at) { return peak(v, at - 3, at + 4); };
    EXPECT_NEAR(around(s.left, 480), 1, 0.01);
    EXPECT_LT(around(s.right, 480), 1e-6);
    EXPECT_LT(around(s.left, 960), 0.01);
    EXPECT_GT(around(s.right, 960), 0.4);
    EXPECT_LT(around(s.right, 960), 0.5);  // fed back at 50 %, darkened
    EXPECT_GT(around(s.left, 1440), 0.15);
    EXPECT_LT(around(s.right, 1440), 0.01);

    // The longest time reads 96000 samples back in a line of 96008.
    auto longest = make(fx::delay);
    EXPECT_EQ(static_cast<fx::DelayProcessor&>(*longest).lineLength(), 96008);
    Stereo far(100000);
    far.left[0] = 1;
    run(*longest, far, Params(fx::delay, {{"time", 2000}, {"mix", 100}}).values);
    EXPECT_EQ(far.left[96000], 1);
    EXPECT_EQ(peak(far.left, 1, 96000), 0);

    // Feedback past 95 % acts as 95 %: the echoes decay.
    auto loop = make(fx::delay);
    Stereo tail(48000);
    tail.left[0] = 1;
    run(*loop, tail, Params(fx::delay, {{"time", 10}, {"feedback", 100}, {"mix", 100}, {"damping", 20000}}).values);
    EXPECT_LT(peak(tail.left, 47000, 48000), 0.2);
    EXPECT_GT(peak(tail.left, 47000, 48000), 0.0);
}

TEST(Reverb, CombLengthsDryMixAndTail) {
    fx::ReverbProcessor r44(44100), r48(48000);
    std::vector<int> l44 = r44.lineLengths(), l48 = r48.lineLengths();
    ASSERT_EQ(l44.size(), 24u);
    EXPECT_EQ(std::vector<int>(l44.begin(), l44.begin() + 8),
              (std::vector<int>{1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617}));
    EXPECT_EQ(l44[8], 1116 + 23);
    EXPECT_EQ(std::vector<int>(l44.begin() + 16, l44.begin() + 20), (std::vector<int>{556, 441, 341, 225}));
    EXPECT_EQ(l48[0], 1215);

    // Mix 0 passes the dry signal unchanged.
    auto dry = make(fx::reverb);
    Stereo x = noise(9600), y = x;
    run(*dry, x, Params(fx::reverb, {{"mix", 0}}).values);
    EXPECT_EQ(x.left, y.left);

    // The tail decays, and a bigger room rings longer; width 0 gives both
    // sides the same wet signal.
    auto tailDrop = [](double size, double width, bool* same) {
        auto r = make(fx::reverb);
        Stereo s(96000);
        s.left[0] = s.right[0] = 1;
        run(*r, s, Params(fx::reverb, {{"size", size}, {"width", width}, {"mix", 100}}).values);
        if (same) *same = s.left == s.right;
        return dB(rms(s.left, 43200, 48000) / rms(s.left, 4800, 9600));
    };
    bool same = false;
    double small = tailDrop(30, 100, &same), large = tailDrop(80, 0, &same);
    EXPECT_TRUE(same);
    EXPECT_LT(small, -20);
    EXPECT_LT(small, large - 10);
    EXPECT_LT(large, 0);

    // Pre-delay: 100 ms feeds the sample from 4800 earlier.
    auto pre = make(fx::reverb);
    Stereo p(12000);
    p.left[0] = 1;
    run(*pre, p, Params(fx::reverb, {{"mix", 100}, {"predelay", 100}}).values);
    EXPECT_EQ(peak(p.left, 0, 4800 + 1215), 0);
    EXPECT_GT(peak(p.left, 4800 + 1215, 4800 + 1216), 0);
}
