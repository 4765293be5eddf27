#include "fixture.h"

#include "dravkit/ui/key_event.h"

namespace {

using namespace cmdtest;

// A 50-frame movie i1 on the top track whose media runs `mediaFrames`, and
// i2 right after it.
struct DurationCase {
    const char* name;
    std::int64_t mediaFrames;  // 0: unknown length
    std::int64_t asked;
    const char* result;
    const char* status;
    std::int64_t i1After, i2StartAfter;
    std::size_t steps;
};

TEST(ChangeDuration, OneClipAgainstItsMedia) {
    const DurationCase cases[] = {
        {"same length", 0, 50, "Change Duration: nothing changed", "Change Duration: already 00:00:02:00", 50, 50, 0},
        {"grows to its media's end", 60, 80, "Change Duration: i1 00:00:02:00 -> 00:00:02:10 (+10 frame(s))",
         "Change Duration: 00:00:03:05 (i1 00:00:02:10 at most (its media))", 60, 60, 1},
        {"already at its media's end", 50, 80, "Change Duration: nothing changed",
         "Change Duration: i1 00:00:02:00 at most (its media)", 50, 50, 0},
        {"unknown media grows freely", 0, 80, "Change Duration: i1 00:00:02:00 -> 00:00:03:05 (+30 frame(s))",
         "Change Duration: 00:00:03:05", 80, 80, 1},
        {"shortening pulls what follows", 0, 30, "Change Duration: i1 00:00:02:00 -> 00:00:01:05 (-20 frame(s))",
         "Change Duration: 00:00:01:05", 30, 30, 1},
    };
    for (const DurationCase& c : cases) {
        SCOPED_TRACE(c.name);
        Window w;
        w.add("t1", "i1", 0, 50);
        w.add("t1", "i2", 50, 20);
        w.app->editServices.mediaSeconds = [&](const Item&) { return c.mediaFrames ? c.mediaFrames / 25.0 : -1.0; };
        apptest::LogTap log("edit");
        EXPECT_EQ(w.app->changeDuration({"i1"}, c.asked, "Change"), c.result);
        EXPECT_EQ(w.status(), c.status);
        EXPECT_EQ(w.item("i1").duration, c.i1After);
        EXPECT_EQ(w.item("i2").start, c.i2StartAfter);
        EXPECT_EQ(w.steps(), c.steps);
        if (c.steps) EXPECT_EQ(w.lastStep(), "Change Duration");
        ASSERT_FALSE(log.lines().empty());
        EXPECT_EQ(log.lines().back().rfind("Change Duration (Change): ", 0), 0u) << log.lines().back();
    }
}

TEST(ChangeDuration, GrownAnimationsAreLengthenedInTheSameStep) {
    Window w;
    w.add("t1", "i1", 0, 50, ItemKind::lottie);
    w.app->editServices.stretchAnimations = [](Sequence& after, const Sequence& before, std::string& text) {
        text = "i1's composition " + std::to_string(before.findItem("i1")->duration) + " -> " +
               std::to_string(after.findItem("i1")->duration) + " frames";
        after.findItem("i1")->lottie.loop = false;
        return 1;
    };
    apptest::LogTap log("edit");
    w.app->changeDuration({"i1"}, 75, "Change");
    EXPECT_FALSE(w.item("i1").lottie.loop);
    EXPECT_EQ(w.steps(), 1u);
    EXPECT_EQ(log.lines().back(),
              "Change Duration (Change): i1 00:00:02:00 -> 00:00:03:00 (+25 frame(s)); i1's composition 50 -> 75 frames");
}

TEST(ChangeDuration, HoldPositionsLooksNothingUp) {
    Window w;
    w.app->controls.holdPositions = true;
    EXPECT_EQ(w.app->changeDuration({}, 10, "Change"), "Hold positions is on");
    EXPECT_EQ(w.status(), "Change Duration: Hold positions is on (nothing may ripple)");
    EXPECT_EQ(w.statusKind(), 1);
    EXPECT_EQ(w.steps(), 0u);
}

TEST(ChangeDuration, MissingIdsChangeNothing) {
    Window w;
    EXPECT_EQ(w.app->changeDuration({"gone"}, 50, "Change"), "Change Duration: nothing changed");
    EXPECT_EQ(w.status(), "Change Duration: already 00:00:02:00");
    EXPECT_EQ(w.steps(), 0u);
}

TEST(ChangeDuration, KeepPairsTakesTheLinkedSoundAlong) {
    Window w;
    w.app->controls.keepPairs = true;
    w.add("t1", "i1", 0, 50).link = "link-1";
    w.add("t2", "i2", 0, 50, ItemKind::clip, "/m/a.wav").link = "link-1";
    w.item("i2").clip.picture = false;
    w.add("t2", "i3", 50, 40, ItemKind::clip, "/m/b.wav");
    w.track("t2").autoSelect = false;
    // Both selected: the first in order changes both, the second shows +0.
    EXPECT_EQ(w.app->changeDuration({"i1", "i2"}, 70, "Return"),
              "Change Duration: i1 00:00:02:00 -> 00:00:02:20 (+20 frame(s)), "
              "i2 00:00:02:20 -> 00:00:02:20 (+0 frame(s))");
    EXPECT_EQ(w.status(), "Change Duration: 2 clips, 00:00:02:20 each");
    EXPECT_EQ(w.item("i2").duration, 70);
    // Follow off: what lies after the sound is overwritten, not moved.
    EXPECT_EQ(w.item("i3").start, 70);
    EXPECT_EQ(w.item("i3").duration, 20);
    EXPECT_EQ(w.steps(), 1u);
}

TEST(ChangeDuration, PartnersThatCannotFollowRefuseTheWhole) {
    struct Case {
        const char* name;
        bool locked, follow;
        std::int64_t partner;
        std::int64_t asked;
        const char* result;
    } cases[] = {
        {"too short on Follow", false, true, 30, 10, "Change Duration: i1: the item would have no frame"},
        {"too short without Follow", false, false, 30, 10, "Change Duration: i1: the item would have no frame"},
        {"locked without Follow", true, false, 50, 70, "Change Duration: i1: T1 is locked"},
        {"locked with Follow", true, true, 50, 70, "Change Duration: i1: T1 is locked"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Window w;
        w.app->controls.keepPairs = true;
        w.add("t1", "i1", 0, 50).link = "link-1";
        w.add("t2", "i2", 50 - c.partner, c.partner, ItemKind::clip, "/m/a.wav").link = "link-1";
        w.item("i2").clip.picture = false;
        w.track("t2").locked = c.locked;
        w.track("t2").autoSelect = c.follow;
        EXPECT_EQ(w.app->changeDuration({"i1"}, c.asked, "Change"), c.result);
        EXPECT_EQ(w.status(), c.result);
        EXPECT_EQ(w.item("i1").duration, 50);
        EXPECT_EQ(w.steps(), 0u);
    }
}

TEST(ChangeDuration, TargetsAreTheSelectionElseTheClipUnderThePlayhead) {
    Window w;
    w.add("t1", "i1", 0, 50).clip.picture = false;
    w.add("t2", "i2", 0, 50);
    w.add("t2", "i3", 60, 50);
    w.app->frame.playhead = 10;
    EXPECT_EQ(w.app->durationTargets(), std::vector<std::string>{"i2"});  // a picture before a sound
    w.track("t2").enabled = false;
    EXPECT_EQ(w.app->durationTargets(), std::vector<std::string>{"i1"});
    w.select({"i3", "gone"});
    EXPECT_EQ(w.app->durationTargets(), std::vector<std::string>{"i3"});
    w.select({});
    w.app->frame.playhead = 55;
    EXPECT_TRUE(w.app->durationTargets().empty());
}

TEST(DurationPanel, ReadsFramesTimecodesAndOffsets) {
    Window w;
    struct Case {
        const char* text;
        std::int64_t frames;  // -1: does not read
    } cases[] = {
        {"75f", 75}, {"75F", 75}, {" 7 5 f\t", 75}, {"0f", -1}, {"", -1}, {"   ", -1},
        {"00:00:02:00", 50}, {"+10", 60}, {"-60", -1}, {"99999999999999999999f", -1},
    };
    for (const Case& c : cases) {
        std::int64_t f = -1;
        const bool read = w.app->parseDuration(c.text, 50, f);
        EXPECT_EQ(read, c.frames >= 0) << c.text;
        if (read) EXPECT_EQ(f, c.frames) << c.text;
    }
}

TEST(DurationPanel, OpensOnTheTargetsAndClosesWithTheirChange) {
    Window w;
    EXPECT_EQ(w.app->command("clip.duration", "menu"), "Change Duration: no clip selected nor under the playhead");
    EXPECT_EQ(w.status(), "Change Duration: no clip selected nor under the playhead");
    EXPECT_FALSE(w.app->durationDialog.isOpen);

    w.add("t1", "i1", 0, 50);
    w.select({"i1"});
    EXPECT_EQ(w.app->command("clip.duration", "menu"), "the Change Duration panel");
    EXPECT_TRUE(w.app->durationDialog.isOpen);
    EXPECT_EQ(w.app->durationDialog.typedText, "00:00:02:00");
    EXPECT_EQ(w.app->durationDialog.baseFrames, 50);

    dravkit::ui::KeyEvent esc;
    esc.key = 256;
    w.app->activeTextField = 7;  // a field being edited keeps the key
    EXPECT_EQ(w.app->durationDialogKey(esc), "");
    w.app->activeTextField = 0;
    EXPECT_EQ(w.app->durationDialogKey(esc), "Change Duration: closed");
    EXPECT_FALSE(w.app->durationDialog.isOpen);

    ASSERT_TRUE(w.app->openDurationDialog("menu"));
    w.app->durationDialog.typedText = "soon";
    EXPECT_EQ(w.app->closeDurationDialog(true, "Change"), "Change Duration: no duration");
    EXPECT_EQ(w.status(), "Change Duration: a timecode (HH:MM:SS:FF), frames (50f) or +N / -N frames");

    ASSERT_TRUE(w.app->openDurationDialog("menu"));
    w.app->durationDialog.typedText = "+25";
    dravkit::ui::KeyEvent ret;
    ret.key = 257;
    EXPECT_EQ(w.app->durationDialogKey(ret), "Change Duration: i1 00:00:02:00 -> 00:00:03:00 (+25 frame(s))");
    EXPECT_EQ(w.steps(), 1u);
}

}  // namespace
