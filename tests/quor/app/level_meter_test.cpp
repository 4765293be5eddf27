#include <gtest/gtest.h>

#include <cmath>
#include <utility>

#include "app_test_support.h"
#include "quor/app/level_meter.h"

namespace {

TEST(LevelMeter, FallsTwentyDecibelsASecondWhilePlaying) {
    quor::LevelMeter m;
    EXPECT_EQ(m.advance(10.0, 1.0f, 0.5f, true), "");
    EXPECT_FLOAT_EQ(m.left, 1.0f);
    EXPECT_FLOAT_EQ(m.right, 0.5f);
    for (int i = 1; i <= 50; ++i) m.advance(10.0 + i * 0.02, 0, 0, true);
    EXPECT_NEAR(m.left, 0.1f, 1e-4);
    m.advance(11.0 + 0.02, 0.9f, 0, true);  // a louder peak takes over
    EXPECT_FLOAT_EQ(m.left, 0.9f);
}

TEST(LevelMeter, AFrameAfterALongPauseFallsAsFarAsAQuarterSecond) {
    quor::LevelMeter m;
    m.advance(10.0, 1.0f, 1.0f, true);
    m.advance(12.0, 0, 0, true);
    EXPECT_NEAR(m.left, std::pow(10.0, -0.25), 1e-5);
}

TEST(LevelMeter, EmptiesSoonAfterTheSoundStopsAndSaysSoOnce) {
    quor::LevelMeter m;
    m.advance(10.0, 1.0f, 0.25f, true);
    std::vector<std::string> lines;
    for (int i = 1; i <= 20; ++i) {
        const std::string line = m.advance(10.0 + i * 0.04, 0, 0, false);
        if (!line.empty()) lines.push_back(line);
    }
    EXPECT_EQ(m.left, 0.0f);
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "the toolbar's level meter empty 0.28 s after the sound stopped (its louder bar at 0.0 dBFS "
                         "then, falling 200 dB a second)"}));
}

TEST(LevelMeter, SilenceNeverLogs) {
    quor::LevelMeter m;
    for (int i = 0; i < 10; ++i) EXPECT_EQ(m.advance(10.0 + i * 0.1, 0, 0, i < 5), "");
}

TEST(ToolbarFrame, TakesThePeaksAndTheMonitorSwitches) {
    apptest::FakeClock clock;
    auto app = apptest::makeApp(clock);
    float peaks[2] = {0.5f, 0.25f};
    app->services.takePeak = [&](int channel) { return std::exchange(peaks[channel], 0.0f); };
    app->services.audioPlaying = [] { return true; };
    app->monitorVolume = 0.5;
    const quor::ToolbarFrame f = app->toolbarFrame();
    EXPECT_FLOAT_EQ(f.levelLeft, 0.5f);
    EXPECT_FLOAT_EQ(f.levelRight, 0.25f);
    EXPECT_TRUE(f.soundActive);
    EXPECT_TRUE(f.scrubSound);
    EXPECT_DOUBLE_EQ(f.monitorVolume, 0.5);
    EXPECT_DOUBLE_EQ(f.zoomPosition, 1.0);  // a timeline not laid out yet reads as its closest zoom
    EXPECT_EQ(peaks[0], 0.0f);
}

}  // namespace
