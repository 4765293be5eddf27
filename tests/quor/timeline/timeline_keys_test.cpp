#include "keys_fixture.h"

namespace {

namespace ds = dravkit::sequence;
using Keys = keystest::TimelineKeys;

TEST_F(Keys, TheTableDecidesWhetherTheTimelineTakesAChord) {
    use("a@0+10 b@10+10", {}, 12);
    EXPECT_EQ(app->editingKey(chord("m")), std::nullopt);  // M without a selection: the app's shortcuts
    app->timeline.selection = {"a"};
    ASSERT_TRUE(app->editingKey(chord("m")));
    EXPECT_FALSE(app->document.live.findItem("a")->enabled);

    EXPECT_EQ(app->editingKey(chord("ctrl+shift+cmd+left")), std::nullopt);
    EXPECT_EQ(press("ctrl+shift+cmd+left"), "no key of the timeline's is ⌃⇧⌘←");
    EXPECT_EQ(press("alt+,"), "moving the sound inside its clip: not implemented yet");
    EXPECT_EQ(press("ctrl+,"), "no key of the timeline's is ⌃,");  // no nudge with Control

    // Shift+E and Option+E select the cut point; E trims the selected one.
    app->timeline.editPoint.reset();
    EXPECT_EQ(press("e"), "no cut point selected (V)");
    for (const char* select : {"shift+e", "alt+e"}) {
        app->playhead = 12;
        EXPECT_EQ(press(select), "the cut point at 00:00:00:10 (a | b)") << select;
        EXPECT_EQ(app->timeline.editPoint->side, 2);
    }
    app->playhead = 13;
    EXPECT_EQ(press("e"), "roll +3 frame(s) (E)");
    EXPECT_EQ(text(), "a@0+13 b@13+7/3");
    EXPECT_EQ(app->timeline.editPoint->frame, 13);

    // While the Paste Settings panel is open every key is its.
    app->timeline.selection = {"a"};
    app->controls.pasteSettingsOpen = true;
    EXPECT_EQ(press("delete"), "the Paste Settings panel is open (Return: Paste, Esc: Cancel)");
    EXPECT_EQ(text(), "a@0+13 b@13+7/3");
}

// Each key edit: one undo step with its label; a refusal changes neither
// the project nor the undo and redo lists.
TEST_F(Keys, KeyEditsAreOneStepOrNothing) {
    struct Case {
        const char* notation;
        std::set<std::string> selection;
        std::int64_t playhead;
        const char* chord;
        int tool;
        bool hold;
        const char* answer;
        const char* after;  // empty: as before, with no step
        const char* label;
    } cases[] = {
        {"a@0+10 b@20+10", {"b"}, 0, "shift+.", 0, false, "moved 1 item(s) +5 frame(s)", "a@0+10 b@25+10",
         "Move +5 Frame(s)"},
        {"a@0+10 b@20+10", {"b"}, 0, ",", 0, true, "Hold positions is on", "", ""},
        {"a@0+10", {}, 0, ".", 0, false, "nothing selected to nudge", "", ""},
        {"locked a@0+10", {"a"}, 0, ".", 0, false, "T1 is locked", "", ""},
        {"a@0+10/20", {"a"}, 0, "shift+.", quor::kToolTrim, false, "slip a +5 frame(s)", "a@0+10/25", "Slip Clip"},
        {"a@0+10 | ", {"a"}, 0, "alt+down", 0, false, "1 clip(s) one track down", " | a@0+10",
         "Move Clip to Another Track"},
        {"a@0+20 b@20+10", {}, 5, "shift+[", 0, false, "Trim Start: 1 clip(s) to 00:00:00:05", "a@5+15/5 b@20+10",
         "Trim Start"},
        {"a@0+20 b@20+10", {}, 5, "shift+[", quor::kToolTrim, false, "Ripple Start: 1 clip(s) to 00:00:00:05",
         "a@0+15/5 b@15+10", "Ripple Start"},
        {"a@0+20 b@20+10", {}, 5, "shift+cmd+]", 0, false, "Ripple End: 1 clip(s) to 00:00:00:05",
         "a@0+5 b@5+10", "Ripple End"},
        {"a@0+20 b@20+10", {}, 5, "shift+[", quor::kToolTrim, true, "Hold positions is on", "", ""},
        {"a@0+10 b@10+10", {}, 10, "shift+]", 0, false, "no clip under the playhead", "", ""},  // strictly inside
        {"a@0+20 | b@0+20", {"b"}, 5, "cmd+\\", 0, false, "1 item(s) cut at 00:00:00:05", "a@0+20 | b@0+5 i1@5+15/5",
         "Cut at 00:00:00:05"},
        {"a@0+20", {}, 20, "cmd+\\", 0, false, "nothing to cut at the playhead", "", ""},
        {"title:t@0+20", {"t"}, 0, "alt+shift+=", 0, false, "no audio clip selected", "", ""},
    };
    for (const Case& c : cases) {
        use(c.notation, c.selection, c.playhead);
        app->controls.tool = c.tool;
        app->controls.holdPositions = c.hold;
        const std::string before = project();
        const std::size_t undo = steps(), redo = app->document.redoSteps.size();
        EXPECT_EQ(press(c.chord), c.answer) << c.notation << " " << c.chord;
        if (*c.after) {
            EXPECT_EQ(text(), c.after) << c.chord;
            EXPECT_EQ(steps(), undo + 1) << c.chord;
            EXPECT_EQ(lastLabel(), c.label) << c.chord;
        } else {
            EXPECT_EQ(project(), before) << c.chord;
            EXPECT_EQ(steps(), undo) << c.chord;
            EXPECT_EQ(app->document.redoSteps.size(), redo) << c.chord;
        }
    }
}

TEST_F(Keys, RangeDeleteRipplesOrLiftsAndARefusedOneLeavesNoRedo) {
    const auto withRange = [this](const std::string& notation, std::vector<std::string> tracks) {
        use(notation, {"a"});
        app->timeline.rangeSelection = quor::Timeline::RangeSelection{std::move(tracks), 5, 15};
    };
    withRange("a@0+20 b@20+10", {"t1"});
    EXPECT_EQ(press("delete"), "the range 00:00:00:05-00:00:00:15: 1 item(s) ripple-deleted");
    EXPECT_EQ(text(), "a@0+5 i2@5+5/15 b@10+10");
    EXPECT_EQ(lastLabel(), "Ripple Delete Range");
    EXPECT_FALSE(app->timeline.rangeSelection);
    EXPECT_TRUE(app->timeline.selection.empty());

    withRange("a@0+20 b@20+10", {"t1"});
    EXPECT_EQ(press("backspace"), "the range 00:00:00:05-00:00:00:15: 1 item(s) lifted");
    EXPECT_EQ(lastLabel(), "Delete Range");

    // A refusal leaves no step to undo and nothing for Redo to bring back.
    for (const char* notation : {"locked a@0+20", "a@0+4 b@16+4"}) {
        withRange(notation, {"t1"});
        const std::string before = project();
        const std::size_t undo = steps();
        EXPECT_EQ(press("delete"), "nothing in the range") << notation;
        EXPECT_EQ(project(), before);
        EXPECT_EQ(steps(), undo);
        EXPECT_TRUE(app->document.redoSteps.empty());
        EXPECT_TRUE(app->timeline.rangeSelection);
    }
}

TEST_F(Keys, PairingTwiceUnpairsAndClipVolumeClampsEachKey) {
    use("a@0+10~link-1 | b@0+10", {"a", "b"});
    EXPECT_EQ(press("alt+cmd+l"), "paired 2 item(s)");
    const std::string link = app->document.live.findItem("a")->link;
    EXPECT_NE(link, "link-1");
    EXPECT_EQ(app->document.live.findItem("b")->link, link);
    EXPECT_EQ(lastLabel(), "Pair Clips");
    EXPECT_EQ(press("alt+cmd+l"), "unpaired 2 item(s)");
    EXPECT_EQ(text(), "a@0+10 | b@0+10");

    use("a@0+10 snd:s@10+10 title:t@20+5", {"a", "s", "t"});
    ds::Item& a = *app->document.live.findItem("a");
    a.clip.gainDb = 23;
    a.clip.keyframes[0] = {{0, -59}, {5, 22}};
    app->document.live.findItem("s")->clip.gainDb = -59;
    EXPECT_EQ(press("alt+shift+="), "2 audio clip(s) +3 dB");
    EXPECT_EQ(lastLabel(), "Clip Volume +3 dB");
    const ds::Item& after = *app->document.live.findItem("a");
    EXPECT_EQ(after.clip.gainDb, 24);
    EXPECT_EQ(after.clip.keyframes[0][0].value, -56);
    EXPECT_EQ(after.clip.keyframes[0][1].value, 24);
    EXPECT_EQ(press("alt+cmd+-"), "2 audio clip(s) -1 dB");
    EXPECT_EQ(app->document.live.findItem("s")->clip.gainDb, -57);
}

TEST_F(Keys, TheCutPoint) {
    use("a@100+50", {"a"}, 90);
    EXPECT_EQ(press("v"), "the cut point at 00:00:04:00 (a gap | a)");
    EXPECT_EQ(app->playhead, 100);
    EXPECT_TRUE(app->timeline.selection.empty());
    EXPECT_EQ(press("u"), "the cut point's incoming");  // the only side with a clip
    EXPECT_EQ(press("u"), "the cut point's incoming");
    EXPECT_EQ(press("e"), "resize +0 frame(s) (E)");
    EXPECT_EQ(steps(), 0u);

    // A nudge trims the cut point, never the selected items.
    use("a@0+10 b@10+10", {"b"}, 10);
    EXPECT_EQ(press("v"), "the cut point at 00:00:00:10 (a | b)");
    app->timeline.selection = {"b"};
    EXPECT_EQ(press("shift+."), "roll +5 frame(s) (a nudge)");
    EXPECT_EQ(text(), "a@0+15 b@15+5/5");
    EXPECT_EQ(lastLabel(), "Roll Edit");
    EXPECT_EQ(app->timeline.editPoint->frame, 15);

    // A refused trim answers so, makes no step and leaves the cut where it was.
    use("a@0+10", {}, 0);
    EXPECT_EQ(press("v"), "the cut point at 00:00:00:00 (a gap | a)");
    const std::size_t before = steps();
    const std::string refused = press(",");
    EXPECT_EQ(refused.rfind("resize not made: ", 0), 0u) << refused;
    EXPECT_EQ(steps(), before);
    EXPECT_EQ(app->timeline.editPoint->frame, 0);
    EXPECT_EQ(press("."), "resize +1 frame(s) (a nudge)");
    EXPECT_EQ(text(), "a@1+9/1");

    use("", {}, 0);
    app->timeline.editPoint.reset();
    EXPECT_EQ(press("v"), "no cut point");
    EXPECT_EQ(press("u"), "the Slide tool");  // without a cut point U is the Slide tool
}

}  // namespace

namespace {

TEST_F(Keys, BackspaceDeletesTheSelectedKeyframesNotTheItems) {
    use("a@0+100", {"a"});
    app->document.live.tracks[0].keyframes["opacity"] = {{20, 0.5}, {40, 0.2}};
    const quor::AnimChannel opacity{ds::AnimParam::gainDb, "out", "opacity"};
    app->timeline.keySelection = {{quor::FxOwner::track, "t1"}, opacity, {0}};
    EXPECT_EQ(press("backspace"), "1 keyframe of T1's Opacity deleted (Delete)");
    EXPECT_EQ(app->document.live.tracks[0].keyframes["opacity"].size(), 1u);
    EXPECT_NE(app->document.live.findItem("a"), nullptr);
    EXPECT_EQ(steps(), 1u);
}

}  // namespace
