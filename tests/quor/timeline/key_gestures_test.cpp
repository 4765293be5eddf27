// Edits driven by keys: the same gesture and draft as the pointer's, so the
// same refusals, labels and project text, one undo step each.
#include <gtest/gtest.h>

#include "pointer_fixture.h"
#include "quor/cadrell/cadrell_items.h"

namespace {

using quor::Timeline;
using paneltest::kX0;
using paneltest::rowMid;
using KeyGestures = paneltest::Pointer;

// A key edit and the same drag give the same project text and undo label.
TEST_F(KeyGestures, KeyEditsMatchTheSameDrag) {
    struct Case {
        const char* name;
        const char* before;
        int tool;
        int32_t kind;
        const char* item;
        bool tail;
        const char* other;
        int64_t offset;
        float x0, x1;  // the same edit by the pointer, on the first row
    };
    const Case cases[] = {
        {"resize", "a@0+100 b@300+50", 0, Timeline::kGestureResize, "a", true, "", 40, kX0 + 99, kX0 + 139},
        {"roll", "a@0+100 b@100+100", 0, Timeline::kGestureRoll, "a", true, "b", 30, kX0 + 100, kX0 + 130},
        {"ripple", "a@0+100 b@100+100", 1, Timeline::kGestureRipple, "a", true, "", -20, kX0 + 96, kX0 + 76},
        {"slip", "a@0+100/20 b@300+50", 6, Timeline::kGestureSlip, "a", false, "", 15, kX0 + 50, kX0 + 65},
        {"slide", "a@0+100 b@100+100 c@200+100", 7, Timeline::kGestureSlide, "b", false, "", 20, kX0 + 150,
         kX0 + 170},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tools.tool = c.tool;
        document = quor::Document();
        use(c.before);
        drag(c.x0, rowMid(0), c.x1, rowMid(0));
        const std::string byPointer = edittest::documentOf(document.live);
        const std::vector<std::string> pointerSteps = steps();

        document = quor::Document();
        use(c.before);
        ASSERT_TRUE(timeline.beginKeyGesture(frame, c.kind, c.item, c.tail, c.other));
        timeline.dragByKeys(frame, c.offset);
        timeline.finishKeyGesture(frame);
        EXPECT_EQ(edittest::documentOf(document.live), byPointer);
        EXPECT_EQ(steps(), pointerSteps);
        EXPECT_EQ(steps().size(), 1u);
        EXPECT_FALSE(timeline.gesture);
        EXPECT_FALSE(timeline.draft);
    }
}

TEST_F(KeyGestures, OffsetsAreAbsoluteAndARefusalLeavesNoTrace) {
    use("a@0+100/20 b@300+50");
    ASSERT_TRUE(timeline.beginKeyGesture(frame, Timeline::kGestureSlip, "a", false, ""));
    EXPECT_TRUE(timeline.gesture->begun);
    timeline.dragByKeys(frame, 5);
    timeline.dragByKeys(frame, 3);
    ASSERT_TRUE(timeline.draft);
    EXPECT_EQ(edittest::dump(*timeline.draft), "a@0+100/23 b@300+50");

    // Before the media's first frame: refused, the earlier draft dropped.
    timeline.dragByKeys(frame, -30);
    EXPECT_FALSE(timeline.draft);
    EXPECT_FALSE(timeline.gesture->refusal.empty());
    const uint64_t counter = document.changeCounter;
    timeline.finishKeyGesture(frame);
    EXPECT_EQ(document.changeCounter, counter);
    EXPECT_TRUE(steps().empty());
    EXPECT_EQ(text(), "a@0+100/20 b@300+50");
    EXPECT_TRUE(logged("slip (slip, a) not made: "));
}

TEST_F(KeyGestures, HoldPositionsRefusesByKeysAsByThePointer) {
    use("a@0+100 b@100+100");
    tools.holdPositions = true;
    ASSERT_TRUE(timeline.beginKeyGesture(frame, Timeline::kGestureRipple, "a", true, ""));
    timeline.dragByKeys(frame, 10);
    EXPECT_EQ(timeline.gesture->refusal, "Hold positions is on");
    timeline.finishKeyGesture(frame);
    EXPECT_TRUE(steps().empty());
}

TEST_F(KeyGestures, KeysAndThePointerDoNotTakeEachOthersGestures) {
    use("a@0+100 b@300+50");
    // A pointer drag under way: the keys neither begin nor end it.
    press(kX0 + 50, rowMid(0));
    at(kX0 + 70, rowMid(0));
    ASSERT_TRUE(timeline.gesture);
    EXPECT_FALSE(timeline.beginKeyGesture(frame, Timeline::kGestureSlip, "b", false, ""));
    EXPECT_EQ(timeline.gesture->itemId, "a");
    timeline.finishKeyGesture(frame);
    EXPECT_TRUE(timeline.gesture);
    release(kX0 + 70, rowMid(0));
    EXPECT_EQ(steps(), std::vector<std::string>{"Move Clip"});

    // An item of another timeline of the project is not in the open sequence.
    EXPECT_FALSE(timeline.beginKeyGesture(frame, Timeline::kGestureSlip, "elsewhere", false, ""));
    EXPECT_FALSE(timeline.gesture);

    // A second key gesture waits for the first.
    ASSERT_TRUE(timeline.beginKeyGesture(frame, Timeline::kGestureRoll, "a", true, "b"));
    EXPECT_FALSE(timeline.beginKeyGesture(frame, Timeline::kGestureSlip, "b", false, ""));
    EXPECT_TRUE(logged("edit: roll begun by the keys (roll, a | b)"));
}

// Esc drops a pointer Slip tool slip before it reached the document; a slip
// by keys or any other gesture is not its to take.
TEST_F(KeyGestures, EscTakesOnlyAPointerSlip) {
    use("a@0+100/20 b@300+50");
    tools.tool = 6;
    press(kX0 + 50, rowMid(0));
    at(kX0 + 60, rowMid(0));
    bool changed = true;
    EXPECT_TRUE(timeline.cancelSlip(changed));
    EXPECT_FALSE(changed);
    EXPECT_FALSE(timeline.gesture);
    EXPECT_FALSE(timeline.draft);
    EXPECT_TRUE(logged("Slip Clip (slip, a) cancelled (Esc): +10 frame(s), nothing changed"));
    at(kX0 + 80, rowMid(0));  // the button still down: nothing more
    release(kX0 + 80, rowMid(0));
    EXPECT_TRUE(steps().empty());
    EXPECT_EQ(text(), "a@0+100/20 b@300+50");

    ASSERT_TRUE(timeline.beginKeyGesture(frame, Timeline::kGestureSlip, "a", false, ""));
    EXPECT_FALSE(timeline.cancelSlip(changed));
    EXPECT_TRUE(timeline.gesture);
    timeline.finishKeyGesture(frame);

    tools.tool = 0;
    press(kX0 + 50, rowMid(0));
    at(kX0 + 60, rowMid(0));
    EXPECT_FALSE(timeline.cancelSlip(changed));
    release(kX0 + 60, rowMid(0));
}


TEST_F(KeyGestures, ScriptedSlipsAnswerWhatTheyDid) {
    struct Case {
        const char* value;
        const char* answer;
        const char* after;
        size_t steps;
    };
    const char* before = "i3@0+100/20 cad:c5@200+100";
    const Case cases[] = {
        {"i3:+12", "Slip Clip i3 +12 frame(s)", "i3@0+100/32 cad:c5@200+100", 1},
        {"i3:-30", "no slip of i3 (said above)", before, 0},
        {"i9:+5", "no item i9", before, 0},
        {"c5:+6", "c5 is not a clip: the Slip tool slips clips and an Auto Cadrell's clips", before, 0},
        {"i3#2:+6", "i3 is not an Auto Cadrell", before, 0},
        {"c5#0:+6", "no clip 0 of c5 with its source yet", before, 0},
        {"c5#2:+6", "no clip 2 of c5 with its source yet", before, 0},
        {"i3:0", "--slip expects ID:FRAMES (i53:+12) or ID#K:FRAMES (an Auto Cadrell's clip K)", before, 0},
        {"i3:+4x", "--slip expects ID:FRAMES (i53:+12) or ID#K:FRAMES (an Auto Cadrell's clip K)", before, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        document = quor::Document();
        use(before);
        const uint64_t counter = document.changeCounter;
        EXPECT_EQ(timeline.scriptedSlip(frame, c.value), c.answer);
        EXPECT_EQ(text(), c.after);
        EXPECT_EQ(steps().size(), c.steps);
        if (c.steps == 0) {
            EXPECT_EQ(document.changeCounter, counter);
        }
        EXPECT_FALSE(timeline.gesture);
    }

    // Slips run in order, each on what the one before left; a running
    // gesture makes the next wait.
    document = quor::Document();
    use(before);
    timeline.scriptedSlip(frame, "i3:+5");
    EXPECT_EQ(timeline.scriptedSlip(frame, "i3:-3"), "Slip Clip i3 -3 frame(s)");
    EXPECT_EQ(text(), "i3@0+100/22 cad:c5@200+100");
    ASSERT_TRUE(timeline.beginKeyGesture(frame, Timeline::kGestureSlide, "i3", false, ""));
    EXPECT_EQ(timeline.scriptedSlip(frame, "i3:+1"), "cannot slip i3 now");
}

TEST_F(KeyGestures, LiveTrimPicksItsEditPointAndFollowsThePlayhead) {
    struct Case {
        const char* name;
        const char* before;
        const char* selected;  // empty: none
        int64_t playhead;
        bool ripple;
        int32_t kind;
        const char* item;
        bool tail;
        const char* other;
        int64_t cut;
        const char* label;
    };
    const Case cases[] = {
        {"selected: its end alone", "a@0+100 b@100+100", "a", 20, false, Timeline::kGestureResize, "a", true, "",
         100, "Resize Clip"},
        {"selected, ripple", "a@0+100 b@100+100", "a", 20, true, Timeline::kGestureRipple, "a", true, "", 100,
         "Ripple Trim"},
        {"a cut: roll", "a@0+100 b@100+100", "", 95, false, Timeline::kGestureRoll, "a", true, "b", 100,
         "Roll Edit"},
        {"a cut: ripple", "a@0+100 b@100+100", "", 95, true, Timeline::kGestureRipple, "a", true, "", 100,
         "Ripple Trim"},
        {"after a gap", "b@100+100", "", 90, false, Timeline::kGestureResize, "b", false, "", 100, "Resize Clip"},
        {"after a gap, ripple", "b@100+100", "", 90, true, Timeline::kGestureRipple, "b", false, "", 100,
         "Ripple Trim"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        document = quor::Document();
        use(c.before);
        timeline.selection.clear();
        if (*c.selected) timeline.selection = {c.selected};
        playhead = c.playhead;
        const auto move = [this](int64_t at) { playhead = at; };
        ASSERT_TRUE(timeline.startLiveTrim(frame, "J", c.ripple, move));
        EXPECT_EQ(playhead, c.cut);
        ASSERT_TRUE(timeline.gesture);
        EXPECT_EQ(timeline.gesture->kind, c.kind);
        EXPECT_EQ(timeline.gesture->itemId, c.item);
        EXPECT_EQ(timeline.gesture->tail, c.tail);
        EXPECT_EQ(timeline.gesture->otherItemId, c.other);
        // Playback moves the playhead; each frame redrafts at its distance.
        for (int64_t at : {c.cut + 3, c.cut + 6, c.cut + 10}) timeline.dragByKeys(frame, at - c.cut);
        ASSERT_TRUE(timeline.draft);
        EXPECT_TRUE(document.undoSteps.empty());
        timeline.finishKeyGesture(frame);
        EXPECT_EQ(steps(), std::vector<std::string>{c.label});
    }

    // No edit point: nothing begins and the playhead stays.
    document = quor::Document();
    use("");
    timeline.selection.clear();
    playhead = 40;
    EXPECT_FALSE(timeline.startLiveTrim(frame, "L", false, [this](int64_t at) { playhead = at; }));
    EXPECT_EQ(playhead, 40);
    use("a@0+100");
    timeline.selection = {"gone"};
    EXPECT_FALSE(timeline.startLiveTrim(frame, "L", false, [this](int64_t at) { playhead = at; }));
    EXPECT_FALSE(timeline.gesture);
}

// An Auto Cadrell clip: the "slip" key gets the clip's in-point plus the
// frames; before its cut has sources nothing starts.
TEST_F(KeyGestures, AutoCadrellClipSlips) {
    use("cad:c5@0+200 | locked cad:c6@0+200");
    quor::CadrellItems items;
    frame.cadrellItems = &items;
    std::vector<std::string> asked;
    frame.cadrellSet = [&](const std::string& id, const std::string& key, const std::string& value, const char* why,
                           bool merge) {
        asked.push_back(id + " " + key + " " + value + " " + why + (merge ? " merge" : ""));
        return id + " slip set";
    };
    EXPECT_EQ(timeline.scriptedSlip(frame, "c5#2:+6"), "no clip 2 of c5 with its source yet");

    // A press with the Slip tool before the cut has sources.
    tools.tool = 6;
    press(paneltest::kX0 + 50, paneltest::rowMid(0));
    EXPECT_EQ(messages, std::vector<std::string>{"Slip: c5's clips have no sources yet [held]"});
    EXPECT_FALSE(timeline.gesture);
    release(paneltest::kX0 + 50, paneltest::rowMid(0));
    messages.clear();
    press(paneltest::kX0 + 50, paneltest::rowMid(1));  // a locked track: not this handler's
    EXPECT_TRUE(messages.empty());
    release(paneltest::kX0 + 50, paneltest::rowMid(1));

    auto result = std::make_shared<quor::CadrellResult>();
    result->state = quor::CadrellResult::kReady;
    result->sourcesState = quor::CadrellResult::kSourcesAssigned;
    result->unitsPerSecond = 25;
    result->clipSongStarts = {0, 4};
    result->assignments.resize(2);
    result->assignments[1].in = 100;
    items.results["c5"] = result;
    EXPECT_EQ(timeline.scriptedSlip(frame, "c5#2:+6"), "Slip Clip c5 slip set");
    EXPECT_EQ(asked, std::vector<std::string>{"c5 slip 2:106 --slip"});
    EXPECT_EQ(timeline.scriptedSlip(frame, "c5#3:+6"), "no clip 3 of c5 with its source yet");
}

}  // namespace
