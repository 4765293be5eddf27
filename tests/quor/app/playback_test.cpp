// The window's playback glue: the program rebuilt on the next frame after a
// change, and play through the window's player hooks.
#include <gtest/gtest.h>

#include "quor/audio/app_playback.h"
#include "tests/quor/app/app_test_support.h"

namespace {

int summaries(const std::vector<std::string>& lines) {
    int n = 0;
    for (const std::string& l : lines) n += l.rfind("program: ", 0) == 0;
    return n;
}

TEST(AppPlayback, TheProgramIsRebuiltOnTheFrameAfterAChange) {
    apptest::FakeClock clock;
    auto app = apptest::makeApp(clock);
    apptest::LogTap tap("audio");
    app->update();
    app->update();
    EXPECT_EQ(summaries(tap.lines()), 1);
    app->document.revision += 1;  // an edit
    app->update();
    EXPECT_EQ(summaries(tap.lines()), 2);
    app->playback->rebuild = true;  // newly decoded sound or a finished stretch
    app->update();
    app->update();
    EXPECT_EQ(summaries(tap.lines()), 3);
}

TEST(AppPlayback, PlayWaitsForItsStartAndStopCancelsIt) {
    apptest::FakeClock clock;
    auto app = apptest::makeApp(clock);
    ASSERT_TRUE(app->views.play);
    ASSERT_TRUE(app->services.stopPlayback);
    app->update();
    app->views.play(1, "space");
    EXPECT_TRUE(app->play.pending);
    app->services.stopPlayback("space");
    EXPECT_FALSE(app->play.pending);

    apptest::LogTap tap("play");
    app->views.play(1, "space");
    clock.t += 1;  // past the wait whatever is ready
    app->update();
    EXPECT_FALSE(app->play.pending);
    ASSERT_FALSE(tap.lines().empty());
    EXPECT_EQ(tap.lines()[0].rfind("start at 00:00:00:00, +1x (space) after 1000 ms", 0), 0u) << tap.lines()[0];
}

}  // namespace
