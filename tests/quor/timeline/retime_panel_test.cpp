// The Custom Speed panel, the "retime." commands and the scripted
// "--retime" option.
#include "retime_fixture.h"

namespace {

using retimetest::Retime;

constexpr int kEsc = 256, kReturn = 257;

dravkit::sequence::Item& clip(quor::Document& d) { return *d.live.findItem("a"); }

TEST_F(Retime, SpeedAndDurationFollowEachOther) {
    use("a@0+100 b@100+10");
    selection = {"a"};
    ASSERT_TRUE(r.openRetimeDialog("test"));
    EXPECT_TRUE(panelOpen);
    EXPECT_EQ(r.dialog.durationText, "00:00:04:00");
    EXPECT_TRUE(r.setDialogDuration(" 00:00:02:00 "));
    EXPECT_EQ(r.dialog.percent, 200);
    EXPECT_TRUE(r.dialog.byDuration);
    r.setDialogPercent(400);
    EXPECT_EQ(r.dialog.durationText, "00:00:01:00");
    EXPECT_FALSE(r.dialog.byDuration);
    // No duration leaves the fields as they were.
    for (const char* bad : {"00:00:00:00", "abc", ""}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(r.setDialogDuration(bad));
        EXPECT_EQ(r.dialog.percent, 400);
        EXPECT_EQ(r.dialog.durationText, "00:00:01:00");
    }
    EXPECT_EQ(r.closeRetimeDialog(true, "Retime").rfind("Retime 400 %: a", 0), 0u);
    EXPECT_EQ(clip(document).duration, 25);
    EXPECT_FALSE(panelOpen);
}

TEST_F(Retime, ATypedDurationIsHeldWithinTwentyTimes) {
    use("a@0+100");
    clip(document).clip.speed = 0.5;
    selection = {"a"};
    ASSERT_TRUE(r.openRetimeDialog("test"));
    EXPECT_EQ(r.dialog.sourceFrames, 50);
    ASSERT_TRUE(r.setDialogDuration("00:00:00:02"));
    EXPECT_EQ(r.dialog.percent, 2000);
    EXPECT_EQ(head(r.closeRetimeDialog(true, "Return")), "Retime 2000 %: a");
    EXPECT_EQ(clip(document).clip.speed, 20);

    // A duration that no longer reads when applied retimes nothing.
    use("a@0+100");
    selection = {"a"};
    ASSERT_TRUE(r.openRetimeDialog("test"));
    r.dialog.byDuration = true;
    r.dialog.durationText = "soon";
    const std::string before = project();
    EXPECT_EQ(r.closeRetimeDialog(true, "Return"), "Custom Speed: no duration");
    EXPECT_EQ(project(), before);
    EXPECT_TRUE(document.undoSteps.empty());
    EXPECT_EQ(messages.back(), "Custom Speed: a duration as a timecode (HH:MM:SS:FF) [held]");
}

TEST_F(Retime, PanelKeys) {
    use("a@0+100");
    selection = {"a"};
    ASSERT_TRUE(r.openRetimeDialog("test"));
    editing = true;
    EXPECT_EQ(r.retimeDialogKey({kEsc}), "");
    EXPECT_EQ(r.retimeDialogKey({kReturn}), "");
    EXPECT_TRUE(r.dialog.open);
    editing = false;
    EXPECT_EQ(r.retimeDialogKey({'X'}), "");
    EXPECT_EQ(r.retimeDialogKey({kEsc}), "Custom Speed: closed");
    EXPECT_FALSE(panelOpen);
    EXPECT_TRUE(document.undoSteps.empty());

    use("a@50+100");
    EXPECT_FALSE(r.openRetimeDialog("test"));
    EXPECT_FALSE(panelOpen);
    EXPECT_EQ(messages.back(), "Custom Speed: no clip selected nor under the playhead [held]");
}

TEST_F(Retime, Commands) {
    struct Case {
        const char* name;
        const char* answer;
        std::int64_t duration;
    };
    const Case cases[] = {
        {"retime.speed=3000", "Retime 3000 %: a", 3},
        {"retime.speed=50xyz", "Retime 50 %: a", 200},
        {"retime.speed=abc", "Retime: a speed above 0 %", 100},
        {"retime.speed=", "Retime: a speed above 0 %", 100},
        {"retime.speed=inf", "Retime: a speed above 0 %", 100},
        {"retime.speed=-50", "Retime: a speed above 0 %", 100},
        {"retime.Normal", "no command retime.Normal", 100},
        {"retime.normal", "Retime 100 %: a", 100},
        {"retime.custom", "the Custom Speed panel", 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        use("a@0+100");
        EXPECT_EQ(head(r.retimeCommand(c.name, "menu")), c.answer);
        EXPECT_EQ(clip(document).duration, c.duration);
    }
    use("a@200+100");
    EXPECT_EQ(r.retimeCommand("retime.custom", "menu"), "Custom Speed: no clip selected nor under the playhead");
}

TEST_F(Retime, ScriptedOption) {
    struct Case {
        const char* option;
        bool committed;
        std::int64_t duration;
        bool keepPitch;
    };
    const Case cases[] = {
        {"speed=1", true, 2000, true},
        {"speed=abc", true, 2000, true},
        {"speed=50,reverse=yes", false, 100, true},
        {"duration=00:00:02:00,pitch=off", true, 50, false},
        {"speed=200,", true, 50, true},
        {"speed=200,,pitch=off", false, 100, true},
        {"duration=never", false, 100, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option);
        use("a@0+100");
        EXPECT_EQ(r.applyRetimeOption(c.option), c.committed);
        EXPECT_EQ(clip(document).duration, c.duration);
        EXPECT_EQ(clip(document).clip.keepPitch, c.keepPitch);
        EXPECT_EQ(document.undoSteps.size(), c.committed ? 1u : 0u);
        EXPECT_FALSE(panelOpen);
    }
    use("a@200+100");
    EXPECT_FALSE(r.applyRetimeOption("speed=50"));
}

}  // namespace
