#include "quor/audio/play_program.h"

#include <cmath>

#include <gtest/gtest.h>

namespace quor::Mixer {
namespace {

TEST(PlayProgram, CurvesHoldAtTheEndsInterpolateBetweenAndJumpAtSharedTimes) {
    const Curve one{{{2.0, -6.0}}};
    const Curve steps{{{1.0, 0.0}, {3.0, 10.0}, {3.0, 20.0}, {5.0, 0.0}}};
    struct Case {
        const Curve* curve;
        double t, want;
    } cases[] = {
        {&one, -100, -6}, {&one, 2, -6}, {&one, 100, -6},
        {&steps, 0, 0},   {&steps, 2, 5}, {&steps, 2.999, 9.995},
        {&steps, 3, 20},  {&steps, 4, 10}, {&steps, 9, 0},
    };
    for (const Case& c : cases) EXPECT_NEAR(c.curve->valueAt(c.t), c.want, 1e-9) << "t=" << c.t;
    EXPECT_EQ(Curve{}.valueAt(1), 0);
    // A jump at the first time: from that time on, the later point holds.
    const Curve jumpFirst{{{1.0, 3.0}, {1.0, 7.0}, {2.0, 7.0}}};
    EXPECT_EQ(jumpFirst.valueAt(1.0), 7.0);
    EXPECT_EQ(jumpFirst.valueAt(0.5), 3.0);
}

TEST(PlayProgram, BalanceLowersOnlyTheOtherSideAndClampsPan) {
    const double g = std::pow(10.0, -6.0 / 20);
    auto [l, r] = balance(-6, 0.5);
    EXPECT_NEAR(l, 0.5 * g, 1e-6);
    EXPECT_NEAR(r, g, 1e-6);
    std::tie(l, r) = balance(0, 3);
    EXPECT_EQ(l, 0.f);
    EXPECT_EQ(r, 1.f);
    std::tie(l, r) = balance(0, -1);
    EXPECT_EQ(l, 1.f);
    EXPECT_EQ(r, 0.f);
}

TEST(PlayProgram, SumOfCurvesTakesEveryTimeOnce) {
    const Curve a{{{0.0, 1.0}, {2.0, 3.0}}};
    const Curve b{{{1.0, 10.0}, {2.0, 10.0}}};
    const Curve s = sumCurves(a, b);
    ASSERT_EQ(s.points.size(), 3u);
    EXPECT_EQ(s.points[0], std::make_pair(0.0, 11.0));
    EXPECT_EQ(s.points[1], std::make_pair(1.0, 12.0));
    EXPECT_EQ(s.points[2], std::make_pair(2.0, 13.0));
    EXPECT_EQ(sumCurves(Curve{}, b).points, b.points);
}

TEST(PlayProgram, EnvelopeOfFadesCrossfadesAndStages) {
    Clip c;
    c.start = 10;
    c.length = 2;
    c.fadeIn = c.fadeOut = 1.5;  // longer than half the clip: both ramps meet
    EXPECT_EQ(envelopeAt(c, 9.99), 0);
    EXPECT_EQ(envelopeAt(c, 12), 0);
    EXPECT_NEAR(envelopeAt(c, 11), (1 / 1.5) * (1 / 1.5), 1e-12);

    Clip x;
    x.start = 0;
    x.length = 10;
    x.crossfadeIn = true;
    x.crossfadeInStart = x.crossfadeInEnd = 4;  // an instant crossfade divides by nothing
    EXPECT_EQ(envelopeAt(x, 3.9), 0);
    EXPECT_EQ(envelopeAt(x, 4), 1);
    x.crossfadeIn = false;
    x.crossfadeOut = true;
    x.crossfadeOutStart = 6;
    x.crossfadeOutEnd = 8;
    EXPECT_NEAR(envelopeAt(x, 7), std::cos(0.25 * M_PI), 1e-12);
    x.crossfadeOut = false;

    // A stage outside its window silences the clip; inside, its ramps multiply.
    Stage s;
    s.windowStart = 2;
    s.windowEnd = 6;
    s.fadeIn = 2;
    s.volume.points = {{0.0, -20.0}};
    x.stages.push_back(s);
    EXPECT_EQ(envelopeAt(x, 1), 0);
    EXPECT_EQ(envelopeAt(x, 6), 0);
    EXPECT_NEAR(envelopeAt(x, 3), 0.5 * 0.1, 1e-9);

    x.pan.points = {{0.0, 0.5}};
    x.stages[0].pan.points = {{0.0, -1.0}};
    const auto [l, r] = balanceAt(x, 3);
    EXPECT_NEAR(l, 0.5, 1e-12);
    EXPECT_NEAR(r, 0.0, 1e-12);
}

TEST(PlayProgram, TracksIndexTheirRunsAndEmptyTracksKeepNone) {
    Program p;
    p.buses.resize(3);
    p.clips.resize(4);
    p.clips[0].track = p.clips[1].track = 0;
    p.clips[2].track = p.clips[3].track = 2;
    p.buses[1].firstClip = 7;  // stale ranges are cleared
    p.buses[1].endClip = 9;
    p.indexTracks();
    EXPECT_EQ(p.buses[0].firstClip, 0u);
    EXPECT_EQ(p.buses[0].endClip, 2u);
    EXPECT_EQ(p.buses[1].firstClip, 0u);
    EXPECT_EQ(p.buses[1].endClip, 0u);
    EXPECT_EQ(p.buses[2].firstClip, 2u);
    EXPECT_EQ(p.buses[2].endClip, 4u);
}

}  // namespace
}  // namespace quor::Mixer
