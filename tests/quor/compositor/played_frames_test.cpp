// The record of the file frames a retimed clip showed, and its text.
#include "quor/compositor/played_frames.h"

#include <gtest/gtest.h>

namespace quor {
namespace {

constexpr double kFrame = 1.0 / 25;

TEST(PlayedFrames, StepsRunsAndBackwardsPlayAreCounted) {
    PlayedFramesMap map;
    // Half speed at 25 fps from a 25 fps file: steps of 0 and 1 in turn.
    for (int i = 0; i < 6; ++i) recordPlayedFrame(map, "k1", "C1", i * kFrame, i * kFrame / 2, kFrame);
    // Backwards: two frames a step.
    for (int i = 0; i < 4; ++i) recordPlayedFrame(map, "k2", "C2", i * kFrame, (20 - 2 * i) * kFrame, kFrame);
    const PlayedFrames& half = map.at("k1");
    EXPECT_EQ(half.pattern, "10101");  // frames 0 1 1 2 2 3: halves round away from 0
    EXPECT_EQ(half.longestRun, 2);
    EXPECT_EQ(half.backSteps, 0);
    const PlayedFrames& back = map.at("k2");
    EXPECT_EQ(back.pattern, "---");
    EXPECT_EQ(back.backSteps, 3);
    EXPECT_EQ(playedFramesText(map),
              "k1 (C1): 6 frames, 4 of the file's (0-3), the longest run of one 2, 0 back, steps 0 x2, 1 x3: 10101; "
              "k2 (C2): 4 frames, 4 of the file's (14-20), the longest run of one 1, 3 back, steps -2 x3: ---");
}

TEST(PlayedFrames, RepeatsUnusableTimesAndLongRecordsAreBounded) {
    PlayedFramesMap map;
    const struct {
        double time, media, duration;
    } ignored[] = {{0, 1, 0}, {0, -1, kFrame}, {0, 1e300, kFrame}, {0, 0.5, -kFrame}};
    for (const auto& c : ignored) recordPlayedFrame(map, "k", "C", c.time, c.media, c.duration);
    EXPECT_TRUE(map.empty());
    recordPlayedFrame(map, "k", "C", 1, 0, kFrame);
    recordPlayedFrame(map, "k", "C", 1 + 1e-10, 5 * kFrame, kFrame);  // the same picture again
    EXPECT_EQ(map.at("k").count, 1);
    for (int i = 1; i <= 60; ++i) recordPlayedFrame(map, "k", "C", 1 + i, 12.0 * i * kFrame, kFrame);
    EXPECT_EQ(map.at("k").pattern, std::string(48, '9'));
    EXPECT_EQ(map.at("k").count, 61);
}

}  // namespace
}  // namespace quor
