// Beat positions, frame rates and timecode of Auto Cadrell items.

#include "cadrell/beat_clock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

#include "planner_songs.h"

namespace {

using namespace cadrell;

TEST(BeatClock, PositionsAndTimesOverUnevenTempoless) {
    dravkit::TrackBeatResult r;
    r.beats = {1.0, 1.5, 2.0};  // no tempo: the spacing gives 0.5 s a beat
    EXPECT_EQ(secondsPerBeat(r), 0.5);
    const struct {
        double sec, position;
    } rows[] = {{0.0, -2}, {1.0, 0}, {1.25, 0.5}, {1.5, 1}, {2.0, 2}, {3.0, 4}};
    for (const auto& row : rows) {
        EXPECT_DOUBLE_EQ(beatAt(r, row.sec), row.position) << row.sec;
        EXPECT_DOUBLE_EQ(timeOfBeat(r, row.position), row.sec) << row.position;
    }
    // A position within 1e-9 of a beat is that beat's time, exactly.
    EXPECT_EQ(timeOfBeat(r, 0.999999999995), 1.5);
    EXPECT_EQ(timeOfBeat(r, 1.000000000005), 1.5);

    // Uneven beats interpolate within their own gap.
    r.beats = {0.0, 1.0, 1.5, 3.0};
    EXPECT_DOUBLE_EQ(beatAt(r, 2.25), 2.5);
    EXPECT_DOUBLE_EQ(timeOfBeat(r, 2.5), 2.25);

    dravkit::TrackBeatResult none;
    EXPECT_EQ(beatAt(none, 5), 0);
    EXPECT_EQ(timeOfBeat(none, 5), 0);
    EXPECT_EQ(secondsPerBeat(none), 0.5);
    none.bpm = std::numeric_limits<double>::infinity();  // never a beat of no length
    EXPECT_EQ(secondsPerBeat(none), 0.5);
    none.bpm = 120;
    EXPECT_EQ(secondsPerBeat(none), 0.5);
}

TEST(BeatClock, FrameRatesMatchTheTableOnly) {
    const struct {
        double fps;
        long long num, den;
        int base;
    } rows[] = {{23.976, 24000, 1001, 24}, {24, 24, 1, 24},           {25, 25, 1, 25},
                {29.97, 30000, 1001, 30},  {30000.0 / 1001, 30000, 1001, 30}, {30, 30, 1, 30},
                {50, 50, 1, 50},           {59.94, 60000, 1001, 60},  {60, 60, 1, 60}, {60.009, 60, 1, 60}};
    for (const auto& row : rows) {
        const FrameRate rate = frameRateOf(row.fps);
        EXPECT_EQ(rate.num, row.num) << row.fps;
        EXPECT_EQ(rate.den, row.den) << row.fps;
        EXPECT_EQ(rate.timecodeBase, row.base) << row.fps;
    }
    for (double bad : {29.5, 0.0, -25.0, 120.0, std::nan(""), std::numeric_limits<double>::infinity()}) {
        EXPECT_FALSE(isSupportedFrameRate(bad)) << bad;
        EXPECT_FALSE(findFrameRate(bad)) << bad;
    }
    try {
        frameRateOf(29.5);
        ADD_FAILURE() << "29.5 accepted";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "unsupported frame rate 29.5 (23.976, 24, 25, 29.97, 30, 50, 59.94, 60)");
    }
    EXPECT_THROW(secondsToFrames(1, 29.5), std::invalid_argument);
    EXPECT_THROW(framesToSeconds(1, 29.5), std::invalid_argument);
    EXPECT_THROW(timecodeText(1, 29.5), std::invalid_argument);
}

TEST(BeatClock, FramesRoundHalvesAwayFromZero) {
    EXPECT_EQ(secondsToFrames(0.1, 25), 3);  // 2.5 frames
    EXPECT_EQ(secondsToFrames(-0.1, 25), -3);
    EXPECT_EQ(secondsToFrames(1.0, 23.976), 24);
    EXPECT_EQ(framesToSeconds(24, 23.976), 1.001);
    EXPECT_EQ(framesToSeconds(-50, 25), -2.0);
}

TEST(BeatClock, TimecodeNeverDropsFrames) {
    const struct {
        long long frames;
        double fps;
        const char* text;
    } rows[] = {
        {0, 25, "00:00:00:00"},
        {-1, 25, "-00:00:00:01"},
        {90000, 25, "01:00:00:00"},
        {2160000, 25, "24:00:00:00"},  // hours are not wrapped
        {1800, 29.97, "00:01:00:00"},  // 30 frames a second, no numbers dropped
        {107892, 59.94, "00:29:58:12"},
        {23, 23.976, "00:00:00:23"},
        // The lowest count has no signed magnitude: it prints its true value.
        {std::numeric_limits<long long>::min(), 25, "-102481911520608:37:12:08"},
        {std::numeric_limits<long long>::min(), 60, "-42700796466920:15:30:08"},
        {std::numeric_limits<long long>::max(), 25, "102481911520608:37:12:07"},
    };
    for (const auto& row : rows) EXPECT_EQ(timecodeText(row.frames, row.fps), row.text) << row.frames;
}

TEST(BeatClock, SourceFrameCounts) {
    const SourceTiming still{true, 0, 0};
    EXPECT_EQ(still.frameCount(25), 1099511627776);
    EXPECT_EQ(still.frameCount(23.976), 1099511627776);
    const SourceTiming video{false, 10000, 1000};
    EXPECT_EQ(video.frameCount(25), 250);
    EXPECT_EQ(video.frameCount(23.976), 239);
    EXPECT_EQ((SourceTiming{false, 1001, 30000}).frameCount(29.97), 1);  // exactly one frame, not 0.999...
    EXPECT_EQ((SourceTiming{false, 0, 1000}).frameCount(25), 0);
    EXPECT_EQ((SourceTiming{false, 10, 0}).frameCount(25), 0);
    EXPECT_EQ((SourceTiming{false, std::numeric_limits<long long>::max(), 1}).frameCount(60),
              std::numeric_limits<long long>::max());
    EXPECT_THROW(video.frameCount(29.5), std::invalid_argument);
}

}  // namespace
