// The live trim through the window's keys: J picks the cut and starts the
// trim, each frame moves it to the playhead, K makes it as one undo step or
// says why it was not made.
#include <gtest/gtest.h>

#include "keys_fixture.h"

namespace {

using LiveTrim = keystest::Window;

TEST_F(LiveTrim, FollowsThePlayheadAndKMakesOneStep) {
    struct Case {
        const char* name;
        int64_t to;  // where playback has taken the playhead at K
        const char* answer;
        int64_t c1Length;
        size_t steps;
    };
    const Case cases[] = {
        {"made", 13, "live trim made: ", 13, 1},
        // Past the right clip's end the roll would leave it no frame.
        {"refused", 25, "roll not made: ", 10, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        addClips();
        app->controls.tool = quor::kToolLive;
        app->controls.liveTrimRipple = false;
        app->playhead = 9;
        press("j");
        EXPECT_TRUE(app->controls.liveTrimRunning);
        EXPECT_EQ(app->playhead, 10);  // on the cut c1 | c2
        ASSERT_TRUE(app->timeline.gesture);
        EXPECT_EQ(app->timeline.gesture->kind, quor::Timeline::kGestureRoll);

        app->playhead = 12;
        app->followLiveTrim();
        ASSERT_TRUE(app->timeline.draft);
        EXPECT_EQ(app->timeline.draft->findItem("c1")->duration, 12);
        EXPECT_TRUE(app->document.undoSteps.empty());

        app->playhead = c.to;
        const std::string answer = press("k");
        EXPECT_EQ(answer.rfind(c.answer, 0), 0u) << answer;
        EXPECT_FALSE(app->controls.liveTrimRunning);
        EXPECT_FALSE(app->timeline.gesture);
        EXPECT_EQ(app->document.live.findItem("c1")->duration, c.c1Length);
        EXPECT_EQ(app->document.undoSteps.size(), c.steps);
    }
}

TEST_F(LiveTrim, NoCutPointToTrim) {
    app->controls.tool = quor::kToolLive;
    app->playhead = 40;
    EXPECT_EQ(press("j"), "no cut point to trim");
    EXPECT_FALSE(app->controls.liveTrimRunning);
    EXPECT_EQ(app->playhead, 40);
}

}  // namespace
