// The viewer's play statistics: frames shown and dropped, the counter's
// quiet start and its colour, the summary at the stop.
#include <gtest/gtest.h>

#include "quor/viewer/play_stats.h"
#include "tests/quor/app/app_test_support.h"

namespace quor {
namespace {

constexpr double kFps = 25;

TEST(PlayStats, JumpsCountTheSkippedFramesOnlyAtNormalSpeedAndUnderASecond) {
    struct Case {
        double speed;
        std::int64_t to;
        int dropped;
    } cases[] = {
        {1, 3, 2},    // frames 1 and 2 never shown
        {-1, 3, 2},   // backwards at normal speed alike
        {2, 3, 0},    // a faster speed skips on purpose
        {1, 30, 0},   // a jump of a second or more is a seek
        {1, 1, 0},    // the next frame
    };
    for (const Case& c : cases) {
        PlayStats s;
        s.update(true, 0, true, c.speed, kFps, 10.0);
        s.update(true, c.to, true, c.speed, kFps, 10.04);
        EXPECT_EQ(s.shownCount(), 1) << c.speed << " to " << c.to;
        EXPECT_EQ(s.droppedCount(), c.dropped) << c.speed << " to " << c.to;
    }
}

TEST(PlayStats, AFrameWithoutAPictureCountsDropped) {
    PlayStats s;
    s.update(true, 0, false, 1, kFps, 10.0);
    s.update(true, 0, true, 1, kFps, 10.01);  // its picture came late: still shown
    s.update(true, 1, false, 1, kFps, 10.04);
    s.update(true, 2, false, 1, kFps, 10.08);
    EXPECT_EQ(s.shownCount(), 1);
    EXPECT_EQ(s.droppedCount(), 1);
}

TEST(PlayStats, StopLogsTheSummaryWithTheTimeClamped) {
    apptest::LogTap tap("play");
    PlayStats s;
    s.update(true, 5, true, 1, kFps, 10.0);
    s.update(false, 5, false, 1, kFps, 10.0);
    EXPECT_FALSE(s.measuring());
    ASSERT_EQ(tap.lines().size(), 1u);
    EXPECT_EQ(tap.lines()[0],
              "the viewer showed 1 frame(s) in 0.00 s (1000000.0 fps), 0 dropped; the sequence at 25 fps");
}

// Plays `seconds` showing `rate` pictures a second of a 25 fps sequence.
PlayStats playedAt(double rate, double seconds, double& now) {
    PlayStats s;
    now = 100;
    std::int64_t frame = 0;
    for (double t = 0; t < seconds; t += 1 / rate) {
        now = 100 + t;
        s.update(true, frame++, true, 1, kFps, now);
    }
    return s;
}

TEST(PlayStats, CounterStaysQuietAtFirstThenShowsTheRateAndTurnsYellowBelow95Percent) {
    double now = 0;
    const PlayStats quiet = playedAt(25, 0.2, now);
    EXPECT_FALSE(quiet.counter(now).shown);

    struct Case {
        double rate;
        bool low;
    } cases[] = {{25, false}, {24, false}, {23.5, true}};
    for (const Case& c : cases) {
        const PlayStats s = playedAt(c.rate, 2, now);
        const PlayStats::Counter counter = s.counter(now);
        ASSERT_TRUE(counter.shown) << c.rate;
        EXPECT_NEAR(counter.rate, c.rate, 0.15) << c.rate;
        EXPECT_EQ(counter.low, c.low) << c.rate;
    }
}

TEST(PlayStats, RingsKeepOnlyTheLastTwoSeconds) {
    double now = 0;
    const PlayStats s = playedAt(25, 5, now);
    // Read a second later over all five seconds: only about 50 times remain.
    EXPECT_NEAR(s.shownRate(now - 5, now + 1), 50.0 / 6, 0.5);
}

}  // namespace
}  // namespace quor
