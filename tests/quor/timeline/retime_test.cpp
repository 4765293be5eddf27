// Clip retime: which clips it takes, speed changes, Normal, Hold and Blade
// Speed, each one undo step or a refusal that changes nothing.
#include <cmath>
#include <limits>

#include "retime_fixture.h"

namespace {

using retimetest::Retime;

TEST_F(Retime, TargetsFollowTheSelectionElseThePlayhead) {
    struct Case {
        const char* name;
        const char* sequence;
        std::set<std::string> selected;
        std::int64_t playhead;
        const char* disabledTrack;
        std::vector<std::string> targets;
        const char* under;
    };
    const Case cases[] = {
        {"selected clips", "a@0+100 b@100+10", {"b", "a"}, 500, "", {"a", "b"}, ""},
        {"titles alone fall back", "title:T@0+100 | a@0+100", {"T"}, 10, "", {"a"}, "a"},
        {"picture beats an earlier sound", "snd:s@0+100 | a@0+100", {}, 10, "", {"a"}, "a"},
        {"disabled picture never counts", "a@0+100 | snd:s@0+100", {}, 10, "t1", {"s"}, "s"},
        {"ending at the playhead is not under it", "a@0+10 b@10+10", {}, 10, "", {"b"}, "b"},
        {"nothing there", "a@0+10", {}, 10, "", {}, ""},
        {"selected but not under", "a@0+10 b@10+10", {"a"}, 15, "", {"a"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        use(c.sequence);
        if (*c.disabledTrack) document.live.findTrack(c.disabledTrack)->enabled = false;
        selection = c.selected;
        playhead = c.playhead;
        EXPECT_EQ(r.retimeTargets(), c.targets);
        EXPECT_EQ(r.clipUnderPlayhead(), c.under);
    }
}

TEST_F(Retime, RefusalsChangeNothing) {
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    for (const double speed : {0.0, -1.0, nan, inf}) {
        use("a@0+100");
        expectRefused([&] { return r.retimeSpeed(speed, std::nullopt, std::nullopt, "test", nullptr); },
                      "Retime: a speed above 0 %");
    }
    struct Case {
        const char* name;
        const char* sequence;
        double speed;
        const char* answer;
    };
    const Case cases[] = {
        {"nothing there", "a@50+10", 2.0, "Retime: no clip selected nor under the playhead"},
        {"the sound a Cadrell item cuts to", "a@0+100~L | snd:s@0+100~L | cad:c@0+100", 2.0,
         "Retime: s is the sound the Auto Cadrell c cuts to: its beats would move (not retimed)"},
        {"a locked linked track", "a@0+100~L | locked snd:s@0+100~L", 2.0, "Retime: T1 is locked"},
        {"only a hold", "h@0+100", 2.0, "Retime: h: a hold has no speed: left as it is (Normal takes it out)"},
        {"longer than a timeline", "a@0+100", 1e-17,
         "Retime: a: so slow a speed would make it longer than a timeline can be"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        use(c.sequence);
        if (auto* cad = document.live.findItem("c")) cad->cadrell.audioRef = "s";
        if (auto* hold = document.live.findItem("h")) hold->clip.speed = 0;
        expectRefused([&] { return r.retimeSpeed(c.speed, std::nullopt, std::nullopt, "test", nullptr); }, c.answer);
    }
    // A Cadrell item may name the sound's track, over the sound's span only.
    use("a@0+100~L | snd:s@0+100~L | cad:c@0+50");
    document.live.findItem("c")->cadrell.audioRef = "t2";
    EXPECT_EQ(quor::cadrellItemCuttingTo(document.live, item("s")), "c");
    item("c").start = 100;
    EXPECT_EQ(quor::cadrellItemCuttingTo(document.live, item("s")), "");
}

TEST_F(Retime, SpeedChangesLengthAndMovesWhatFollows) {
    struct Case {
        const char* before;
        double speed;
        std::optional<bool> reverse;
        const char* after;
        const char* label;
    };
    const Case cases[] = {
        {"a@0+100 b@100+50", 2.0, std::nullopt, "a@0+50 b@50+50", "Retime 200 %"},
        {"a@0+100 b@100+50", 0.5, std::nullopt, "a@0+200 b@200+50", "Retime 50 %"},
        {"a@0+1 b@1+50", 10.0, std::nullopt, "a@0+1 b@1+50", "Retime 1000 %"},
        {"a@0+100 b@100+50", 1.0, true, "a@0+100/99 b@100+50", "Retime Reverse 100 %"},
        {"a@0+30", 3.0, std::nullopt, "a@0+10", "Retime 300 %"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before);
        use(c.before);
        const std::string answer = r.retimeSpeed(c.speed, c.reverse, std::nullopt, "test", nullptr);
        EXPECT_EQ(answer.rfind(std::string(c.label) + ": a", 0), 0u) << answer;
        EXPECT_EQ(text(), c.after);
        ASSERT_EQ(document.undoSteps.size(), 1u);
        EXPECT_EQ(document.lastStepLabel(), c.label);
    }
    // One third shows to a tenth of a percent; reverse disengaged keeps the direction.
    use("a@0+90/89");
    item("a").clip.reverse = true;
    r.retimeSpeed(1.0 / 3.0, std::nullopt, false, "Shift+N", nullptr);
    EXPECT_TRUE(item("a").clip.reverse);
    EXPECT_FALSE(item("a").clip.keepPitch);
    EXPECT_TRUE(logged("retime: a (Shift+N): reverse 100 % -> reverse 33.3 %, 90 -> 270 frames at 00:00:00:00, "
                       "its media frames 0-89 kept, its pitch following the speed"));
}

TEST_F(Retime, LogsKeyframesAndTheMapping) {
    use("a@0+6");
    item("a").clip.keyframes[1] = {{0, 1.0}};
    item("a").clip.keyframes[5] = {{0, 1.0}, {3, 0.5}};
    r.retimeSpeed(2.0, std::nullopt, std::nullopt, "test", nullptr);
    int keyLines = 0;
    for (const std::string& line : log) keyLines += line.rfind("retime: its keyframes on their pictures: ", 0) == 0;
    EXPECT_EQ(keyLines, 2);
    EXPECT_TRUE(logged("retime: a (200 %, test): timeline frame -> source frame: 0 (00:00:00:00) -> 0, "
                       "1 (00:00:00:01) -> 2, 2 (00:00:00:02) -> 4; its media frames 0-5 (00:00:00:00-00:00:00:05), "
                       "3 frames long"));
    use("a@10+1");
    r.logRetimeMapping("a", "x");
    EXPECT_TRUE(logged("retime: a (100 %, x): timeline frame -> source frame: 10 (00:00:00:10) -> 0; its media "
                       "frames 0-0 (00:00:00:00-00:00:00:00), 1 frames long"));
}

TEST_F(Retime, NormalTakesHoldsOutInOneStep) {
    use("a@0+50 h@50+50 b@100+100 c@200+10");
    item("h").clip.speed = 0;
    item("b").clip.speed = 0.5;
    item("b").clip.keepPitch = false;
    selection = {"h", "b"};
    EXPECT_EQ(r.retimeNormal("Shift+N"), "Retime Normal (100 %): h taken out, 1 clip(s) at 100 %");
    EXPECT_EQ(text(), "a@0+50 b@50+50 c@100+10");
    EXPECT_EQ(item("b").clip.speed, 1.0);
    EXPECT_FALSE(item("b").clip.keepPitch);
    ASSERT_EQ(document.undoSteps.size(), 1u);
    EXPECT_EQ(document.lastStepLabel(), "Retime Normal (100 %)");

    use("a@0+50 h@50+50");
    item("h").clip.speed = 0;
    selection = {"h"};
    EXPECT_EQ(r.retimeNormal("x"), "Retime Normal (100 %): h taken out");
    use("a@0+50");
    item("a").clip.speed = 2;
    item("a").clip.reverse = true;
    selection = {"a"};
    EXPECT_EQ(head(r.retimeNormal("x")), "Retime 100 %: a");
    EXPECT_FALSE(item("a").clip.reverse);
    use("locked h@0+50");
    item("h").clip.speed = 0;
    selection = {"h"};
    expectRefused([&] { return r.retimeNormal("x"); }, "Retime: T1 is locked");
}

TEST_F(Retime, HoldIsTwoSecondsOfThePictureUnderThePlayhead) {
    struct Case {
        std::int64_t num, den, length;
    };
    for (const Case& c : {Case{25, 1, 50}, Case{30000, 1001, 60}, Case{30, 0, 50}}) {
        SCOPED_TRACE(c.num);
        use("a@0+100~L b@100+10 | snd:s@0+100~L");
        document.live.rate = {c.num, c.den};
        playhead = 40;
        const std::string answer = r.retimeHold("Shift+H");
        EXPECT_EQ(answer.rfind("Hold: i", 0), 0u) << answer;
        EXPECT_EQ(document.lastStepLabel(), "Retime Hold");
        EXPECT_EQ(item("b").start, 100 + c.length);
        const auto* sound = document.live.findTrack("t2");
        ASSERT_EQ(sound->items.size(), 2u);  // the linked sound is cut, its second piece moved
        EXPECT_EQ(sound->items[1].start, 40 + c.length);
    }
    use("a@0+100 | snd:s@200+100");
    playhead = 210;
    expectRefused([&] { return r.retimeHold("x"); }, "Hold: a hold is a picture's: put the playhead over a video clip");
    playhead = 150;
    expectRefused([&] { return r.retimeHold("x"); }, "Hold: no clip under the playhead");
}

TEST_F(Retime, BladeSpeedCutsTheClipAndItsLinkedItems) {
    use("a@0+100~L | snd:s@0+100~L");
    playhead = 99;
    EXPECT_EQ(r.retimeBlade("Shift+B").rfind("Blade Speed: a cut at the playhead (", 0), 0u);
    EXPECT_EQ(document.lastStepLabel(), "Retime Blade Speed");
    EXPECT_EQ(document.live.tracks[0].items.back().duration, 1);
    EXPECT_EQ(document.live.tracks[1].items.size(), 2u);

    const struct {
        const char* sequence;
        std::int64_t at;
        const char* answer;
    } refusals[] = {
        {"a@0+100~L | snd:s@0+100~L", 0, "Blade Speed: the playhead is at the clip's start"},
        {"a@0+100~L | locked snd:s@0+100~L", 50, "Blade Speed: T1 is locked"},
        {"a@0+100", 100, "Blade Speed: no clip under the playhead"},
    };
    for (const auto& c : refusals) {
        SCOPED_TRACE(c.answer);
        use(c.sequence);
        playhead = c.at;
        expectRefused([&] { return r.retimeBlade("x"); }, c.answer);
    }
}

}  // namespace
