// Pointer edits driven frame by frame through the window's input record:
// what a press starts, the drag's update, and what the release commits.
#include <gtest/gtest.h>

#include <mutex>

#include "../edit/notation.h"
#include "dravkit/log.h"
#include "dravkit/ui/key_event.h"
#include "pointer_fixture.h"
#include "quor/app/cursor_kind.h"
#include "quor/edit/primitives.h"

namespace {

namespace ds = dravkit::sequence;
using quor::Timeline;
using Ids = std::set<std::string>;
constexpr uint32_t kShift = dravkit::ui::kModShift, kOption = dravkit::ui::kModOption, kCmd = dravkit::ui::kModCmd;

using paneltest::kX0;
using paneltest::rowMid;
using Drag = paneltest::Pointer;

// Each drag makes one undo step with its label and the edit it shows.
TEST_F(Drag, EachDragCommitsOneLabelledStep) {
    struct Case {
        const char* name;
        const char* before;
        int tool;
        Ids selected;
        float x0, y0, x1, y1;
        uint32_t mods;
        const char* label;
        const char* after;
    };
    const float r0 = rowMid(0), r1 = rowMid(1);
    const Case cases[] = {
        {"move", "a@0+100 b@300+50 | c@0+100", 0, {}, kX0 + 50, r0, kX0 + 80, r0, 0, "Move Clip",
         "a@30+100 b@300+50 | c@0+100"},
        {"three selected", "a@0+100 b@300+50 | c@0+100", 0, {"a", "b", "c"}, kX0 + 50, r0, kX0 + 90, r0, 0,
         "Move 3 Clips", "a@40+100 b@340+50 | c@40+100"},
        {"rows only", "a@0+100 | c@200+100", 0, {}, kX0 + 50, r0, kX0 + 53, r1, 0, "Move Clip to Another Track",
         " | a@0+100 c@200+100"},
        {"copy", "a@0+100 | c@300+100", 0, {}, kX0 + 50, r0, kX0 + 150, r0, kOption, "Duplicate Clip",
         "a@0+100 i1@100+100 | c@300+100"},
        {"swap", "a@0+100 b@100+50 c@150+50", 0, {}, kX0 + 50, r0, kX0 + 100, r0, kCmd | kShift, "Swap Clips",
         "b@0+50 a@50+100 c@150+50"},
        {"resize", "a@0+100 b@300+50", 0, {}, kX0 + 99, r0, kX0 + 139, r0, 0, "Resize Clip",
         "a@0+140 b@300+50"},
        {"roll", "a@0+100 b@100+100", 0, {}, kX0 + 100, r0, kX0 + 130, r0, 0, "Roll Edit",
         "a@0+130 b@130+70/30"},
        {"ripple", "a@0+100 b@100+100", 1, {}, kX0 + 96, r0, kX0 + 76, r0, 0, "Ripple Trim", "a@0+80 b@80+100"},
        {"ripple gap", "a@0+100 b@300+50", 1, {}, kX0 + 200, r0, kX0 + 150, r0, 0, "Ripple Gap",
         "a@0+100 b@250+50"},
        {"slide", "a@0+100 b@100+100 c@200+100", 7, {}, kX0 + 150, r0, kX0 + 170, r0, 0, "Slide Clip",
         "a@0+120 b@120+100 c@220+80/20"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        document = quor::Document();
        frame.document = &document;
        use(c.before);
        tools.tool = c.tool;
        timeline.selection = c.selected;
        drag(c.x0, c.y0, c.x1, c.y1, c.mods);
        EXPECT_EQ(text(), c.after);
        EXPECT_EQ(steps(), std::vector<std::string>{c.label});
        EXPECT_FALSE(timeline.gesture);
        EXPECT_FALSE(timeline.draft);
        EXPECT_EQ(timeline.dragMode, 0);
    }
}

// A release inside the press box is a click: a cut point with its side.
TEST_F(Drag, ClicksOnEdgesSelectACutPointWithoutAStep) {
    struct Case {
        const char* before;
        float x;
        int tool;
        quor::Timeline::EditPoint point;
    };
    const Case cases[] = {
        {"a@0+100 b@150+50", kX0 + 98, 0, {"a", "", 100, 0}},
        {"a@0+100 b@100+50", kX0 + 99, 0, {"a", "b", 100, 2}},
        {"z@0+50 a@50+100 b@200+50", kX0 + 53, 1, {"z", "a", 50, 1}},  // a ripple at a's head: its side incoming
    };
    for (const Case& c : cases) {
        use(c.before);
        tools.tool = c.tool;
        timeline.selection = {"b"};
        press(c.x, rowMid(0));
        at(c.x + 2, rowMid(0) + 2);
        release(c.x + 2, rowMid(0) + 2);
        ASSERT_TRUE(timeline.editPoint) << c.before;
        EXPECT_EQ(timeline.editPoint->outgoing, c.point.outgoing) << c.before;
        EXPECT_EQ(timeline.editPoint->incoming, c.point.incoming) << c.before;
        EXPECT_EQ(timeline.editPoint->frame, c.point.frame) << c.before;
        EXPECT_EQ(timeline.editPoint->side, c.point.side) << c.before;
        EXPECT_TRUE(timeline.selection.empty());
        EXPECT_EQ(text(), c.before);
    }
    EXPECT_TRUE(steps().empty());
    // Sides cycle over those that have an item.
    timeline.editPoint = quor::Timeline::EditPoint{"a", "", 100, 0};
    timeline.cycleCutPointSide();
    EXPECT_EQ(timeline.editPoint->side, 0);
    timeline.editPoint = quor::Timeline::EditPoint{"a", "b", 100, 0};
    std::vector<int> seen;
    for (int i = 0; i < 3; ++i) {
        timeline.cycleCutPointSide();
        seen.push_back(timeline.editPoint->side);
    }
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 0}));
}

// Refused gestures make no step, leave the project text as it was and
// say why, held; so does a drag back to its start.
TEST_F(Drag, RefusedOrUnchangedDragsMakeNoStep) {
    struct Case {
        const char* name;
        const char* before;
        int tool;
        bool hold;
        std::vector<std::pair<float, float>> path;
        uint32_t mods;
        const char* message;
    };
    const float r0 = rowMid(0), r1 = rowMid(1);
    const Case cases[] = {
        {"onto a locked track", "a@0+100 | locked c@300+10", 0, false, {{kX0 + 50, r0}, {kX0 + 52, r1}}, 0,
         "T1 is locked [held]"},
        {"ripple with Hold positions", "a@0+100 b@100+100", 1, true, {{kX0 + 96, r0}, {kX0 + 76, r0}}, 0,
         "Hold positions is on [held]"},
        {"back to its start", "a@0+100 b@300+50", 0, false, {{kX0 + 50, r0}, {kX0 + 70, r0}, {kX0 + 50, r0}}, 0,
         ""},
        {"at frame 0 already, dragged left", "a@0+100", 0, false, {{kX0 + 50, r0}, {kX0 + 20, r0}}, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        use(c.before);
        const std::string project = edittest::documentOf(document.live);
        messages.clear();
        tools.tool = c.tool;
        tools.holdPositions = c.hold;
        press(c.path.front().first, c.path.front().second, c.mods);
        for (const auto& [x, y] : c.path) at(x, y, c.mods);
        if (*c.message) EXPECT_EQ(cursor, quor::kCursorOperationNotAllowed);
        release(c.path.back().first, c.path.back().second, c.mods);
        EXPECT_EQ(edittest::documentOf(document.live), project);
        EXPECT_TRUE(steps().empty());
        EXPECT_EQ(messages, *c.message ? std::vector<std::string>{c.message} : std::vector<std::string>{});
    }
    EXPECT_TRUE(logged("(at the sequence's start already: no further left)"));
    EXPECT_TRUE(logged("move (move, a) not made: T1 is locked"));
}

TEST_F(Drag, CopyCarriedPastTheLastTrackIsRefused) {
    use("a@0+100~L | snd:s@0+100~L");
    Timeline::Gesture g;
    g.kind = Timeline::kGestureMove;
    g.copy = true;
    g.movingIds = {"a", "s"};
    g.base = document.live;
    g.trackOffset = 1;
    ds::Sequence out;
    EXPECT_FALSE(timeline.makeDraft(frame, g, out));
    EXPECT_EQ(g.refusal, "no track there");
    // One row up instead: the pair's copies share one new link.
    g.base = edittest::parse(" | a@0+100~L | snd:s@0+100~L");
    g.trackOffset = -1;
    g.offset = 200;
    ASSERT_TRUE(timeline.makeDraft(frame, g, out));
    const ds::Item* copyA = out.tracks[0].items.empty() ? nullptr : &out.tracks[0].items[0];
    const ds::Item* copyS = out.tracks[1].items.size() < 2 ? nullptr : &out.tracks[1].items[1];
    ASSERT_TRUE(copyA && copyS);
    EXPECT_EQ(copyA->start, 200);
    EXPECT_EQ(copyA->link, copyS->link);
    EXPECT_NE(copyA->link, "L");
    EXPECT_EQ(out.findItem("a")->link, "L");
}

// The sideways dead zone, Shift keeping rows, and Option toggling a copy.
TEST_F(Drag, MoveUpdateFollowsTheAxesAndOption) {
    use("a@0+100 | c@300+50");
    const float r0 = rowMid(0), r1 = rowMid(1);
    press(kX0 + 50, r0);
    at(kX0 + 55, r1);  // 5 sideways, a row down: only the row changes
    ASSERT_TRUE(timeline.draft);
    EXPECT_EQ(edittest::dump(*timeline.draft), " | a@0+100 c@300+50");
    at(kX0 + 57, r1);  // 7 sideways: the time follows from now on
    EXPECT_EQ(edittest::dump(*timeline.draft), " | a@7+100 c@300+50");
    at(kX0 + 60, r1, kShift);  // Shift keeps the rows; the time still follows
    EXPECT_EQ(edittest::dump(*timeline.draft), "a@10+100 | c@300+50");
    at(kX0 + 60, r1, kOption);  // Option: a copy
    EXPECT_EQ(edittest::dump(*timeline.draft), "a@0+100 | i1@10+100 c@300+50");
    EXPECT_EQ(cursor, quor::kCursorDragCopy);
    at(kX0 + 62, r0);  // let go of Option: a move again
    EXPECT_EQ(edittest::dump(*timeline.draft), "a@12+100 | c@300+50");
    release(kX0 + 62, r0);
    EXPECT_EQ(steps(), std::vector<std::string>{"Move Clip"});
    EXPECT_TRUE(logged("copy begun (Option held: the originals stay)"));
}

// A move begun with Shift keeps its time; with Shift the rows change only.
TEST_F(Drag, ShiftAtThePressKeepsTheTime) {
    use("a@0+100 | c@300+50");
    press(kX0 + 50, rowMid(0), kShift);
    at(kX0 + 90, rowMid(1), kShift);
    release(kX0 + 90, rowMid(1), kShift);
    EXPECT_EQ(text(), " | a@0+100 c@300+50");
}

// Remaking the draft copies back only what the last edit reached; what it
// shows equals a fresh copy edited once.
TEST_F(Drag, DraftAfterARefusalEqualsAFreshEdit) {
    use("a@0+100 b@200+100 | locked c@0+50 | d@0+10");
    tools.magnet = false;
    const float r0 = rowMid(0), r1 = rowMid(1);
    press(kX0 + 50, r0);
    at(kX0 + 60, r0);
    at(kX0 + 55, r0);  // offset 5
    ASSERT_TRUE(timeline.draft);
    at(kX0 + 55, r1);  // onto the locked track: refused, no draft
    EXPECT_FALSE(timeline.draft);
    EXPECT_EQ(timeline.gesture->refusal, "T2 is locked");
    at(kX0 + 53, r0);  // offset 3
    ASSERT_TRUE(timeline.draft);
    ds::Sequence fresh = document.live;
    ASSERT_EQ(quor::edit::moveItems(fresh, {"a"}, 3, 0), "");
    EXPECT_EQ(edittest::documentOf(*timeline.draft), edittest::documentOf(fresh));
    release(kX0 + 53, r0);
    EXPECT_EQ(edittest::documentOf(document.live), edittest::documentOf(fresh));
}

// The fine slip, media limits and snapping.
TEST_F(Drag, SlipsAndEdgesKeepToTheirMedia) {
    frame.mediaSeconds = [](const ds::Item&) { return 8.0; };  // 200 frames at 25 fps
    use("a@0+100/20 | c@300+50");
    tools.tool = 6;  // Slip
    press(kX0 + 50, rowMid(0), kShift);
    at(kX0 + 90, rowMid(0), kShift);  // 40 points, fine: 10 frames
    EXPECT_EQ(timeline.gesture->offset, 10);
    at(kX0 + 100, rowMid(0));  // Shift let go: the coarse part starts from 10 here
    EXPECT_EQ(timeline.gesture->offset, 10);
    at(kX0 + 500, rowMid(0));  // past the media's end: as far as it goes
    EXPECT_EQ(timeline.gesture->offset, 80);
    release(kX0 + 500, rowMid(0));
    EXPECT_EQ(text(), "a@0+100/100 | c@300+50");
    EXPECT_EQ(steps(), std::vector<std::string>{"Slip Clip"});

    // An edge dragged past its media's end stops there instead of refusing.
    use("a@0+100/20 | c@300+50");
    tools.tool = 0;
    press(kX0 + 99, rowMid(0));
    at(kX0 + 250, rowMid(0));
    EXPECT_EQ(timeline.hint, "Resize a's tail +80 frame(s); Option: by frame, no magnet (its media's end)");
    EXPECT_TRUE(timeline.gesture->refusal.empty());
    release(kX0 + 250, rowMid(0));
    EXPECT_EQ(text(), "a@0+180/20 | c@300+50");
}

TEST_F(Drag, EdgesSnapWithinEightPointsAndTheLineNamesIt) {
    struct Case {
        float to;
        bool magnet;
        uint32_t mods;
        const char* after;
    };
    const Case cases[] = {
        {kX0 + 293, true, 0, "a@0+300 | c@300+50"},        // 7 points from c's start: pulled
        {kX0 + 290, true, 0, "a@0+291 | c@300+50"},        // 9 points: not
        {kX0 + 293, false, 0, "a@0+294 | c@300+50"},       // the magnet off
        {kX0 + 293, true, kOption, "a@0+294 | c@300+50"},  // Option: by frame
    };
    for (const Case& c : cases) {
        use("a@0+100 | c@300+50");
        tools.magnet = c.magnet;
        log.clear();
        drag(kX0 + 99, rowMid(0), c.to, rowMid(0), c.mods);
        EXPECT_EQ(text(), c.after) << c.to;
        if (std::string(c.after) == "a@0+300 | c@300+50") EXPECT_TRUE(logged(", pulled to "));
    }
}

// Dragged off the lanes the move says it removes, and a release removes.
TEST_F(Drag, ReleasedOffTheLanesRemovesWithItsGapLeft) {
    use("a@0+100~L b@100+50 | snd:s@0+100~L");
    timeline.selection = {"a", "s"};
    press(kX0 + 50, rowMid(0));
    at(kX0 + 60, rowMid(0));
    at(kX0 + 60, 420);  // below the panel
    EXPECT_EQ(timeline.hint, "Release to remove 1 clip");
    ASSERT_TRUE(timeline.draft);
    EXPECT_EQ(edittest::dump(*timeline.draft), "b@100+50 | ");
    at(kX0 + 60, rowMid(0));  // back over the lanes: a move again
    EXPECT_FALSE(timeline.gesture->offLanes);
    at(kX0 + 60, 420);
    release(kX0 + 60, 420);
    EXPECT_EQ(text(), "b@100+50 | ");
    EXPECT_EQ(steps(), std::vector<std::string>{"Remove"});
    EXPECT_TRUE(timeline.selection.empty());
    EXPECT_EQ(messages, std::vector<std::string>{"1 clip removed (dragged off the timeline)"});
}

TEST_F(Drag, RemoveTextCountsLinkedItemsOnce) {
    struct Case {
        const char* sequence;
        Ids moving;
        const char* text;
    };
    const Case cases[] = {
        {"a@0+10~L | snd:s@0+10~L", {"a", "s"}, "Release to remove 1 clip"},
        {"a@0+10 b@10+10 c@20+10", {"a", "b", "c"}, "Release to remove 3 clips"},
        {"a@0+10", {"a", "gone"}, "Release to remove 2 clips"},  // a missing item counts by its id
    };
    for (const Case& c : cases) {
        Timeline::Gesture g;
        g.base = edittest::parse(c.sequence);
        g.movingIds = c.moving;
        EXPECT_EQ(Timeline::dragRemoveText(g), c.text);
    }
}

// Track height and track moves begin from the headers; the pointer handler
// drives them like any gesture.
TEST_F(Drag, TrackGesturesFromTheHeaders) {
    use("a@0+10 | b@0+10 | c@0+10");
    at(60, rowMid(0));
    Timeline::GestureTarget height;
    height.kind = Timeline::kGestureTrackHeight;
    height.trackId = "t1";
    input.leftDown = true;
    timeline.beginGesture(frame, height, 60, 186, 0);
    timeline.dragMode = 4;
    at(60, 196);
    at(60, 203.5f);  // 17.5 points: 18, ties to even
    EXPECT_EQ(timeline.gesture->offset, 18);
    release(60, 203.5f);
    EXPECT_EQ(document.live.tracks[0].height, 58 + 18);
    EXPECT_EQ(steps(), std::vector<std::string>{"Track Height"});

    Timeline::GestureTarget track;
    track.kind = Timeline::kGestureTrack;
    track.trackId = "t1";
    input.leftDown = true;
    timeline.beginGesture(frame, track, 60, rowMid(0), 0);
    timeline.dragMode = 4;
    release(60, rowMid(0) + 1);  // a click on the header: its track is current
    EXPECT_EQ(timeline.currentTrack, "t1");
    EXPECT_EQ(steps().size(), 1u);

    // Dragged onto the third row: the track goes after it.
    input.leftDown = true;
    timeline.beginGesture(frame, track, 60, rowMid(0), 0);
    timeline.dragMode = 4;
    at(60, rowMid(2) + 10);
    release(60, rowMid(2) + 10);
    EXPECT_EQ(text(), "b@0+10 | c@0+10 | a@0+10");
    EXPECT_EQ(steps().back(), "Move Track");
    EXPECT_TRUE(logged("Move Track (): +2 place(s)"));
}

// What a press would start, by tool and place.
TEST_F(Drag, TargetsByToolAndPlace) {
    use("a@0+12 b@12+60 c@200+60 | locked d@0+100");
    timeline.framesPerPoint = 1;
    at(0, 0);  // lays out the rows
    struct Case {
        int tool;
        float x, y;
        uint32_t mods;
        int32_t kind;
        const char* item;
        const char* hint;
    };
    const float top = rowMid(0) - 20, low = rowMid(0) + 20;
    const Case cases[] = {
        {0, kX0 + 13, top, 0, Timeline::kGestureRoll, "a", "roll, the cut point a | b"},
        {0, kX0 + 15, top, 0, Timeline::kGestureResize, "b", "resize, b head"},
        {0, kX0 + 40, top, 0, Timeline::kGestureMove, "b", "move, b"},
        {0, kX0 + 40, top, kOption, Timeline::kGestureMove, "b", "copy, b"},
        {1, kX0 + 40, top, 0, Timeline::kGestureSlip, "b", "slip, b"},
        {1, kX0 + 40, low, 0, Timeline::kGestureSlide, "b", "slide, b"},
        {1, kX0 + 70, top, 0, Timeline::kGestureRipple, "b", "ripple, b tail"},
        {1, kX0 + 130, top, 0, Timeline::kGestureRippleGap, "", "ripple gap, before c"},
        {0, kX0 + 92, top, 0, Timeline::kGestureNone, "", ""},
        {0, kX0 + 92, top, kOption, Timeline::kGestureResize, "b", "resize, b tail"},  // reach 24
        {0, kX0 + 50, rowMid(1), 0, Timeline::kGestureNone, "", ""},                      // locked
        {5, kX0 + 40, top, 0, Timeline::kGestureNone, "", ""},                            // Blade
        {0, kX0 - 5, top, 0, Timeline::kGestureNone, "", ""},                             // left of the lanes
    };
    for (const Case& c : cases) {
        tools.tool = c.tool;
        const Timeline::GestureTarget t = timeline.gestureTargetAt(frame, document.live, c.x, c.y, c.mods);
        EXPECT_EQ(t.kind, c.kind) << c.hint << " at " << c.x;
        EXPECT_EQ(t.itemId, c.item) << c.hint;
        EXPECT_EQ(t.hint, c.hint);
    }
}

// Over overlapping items, what a hover in a frame finds (from the tracks'
// reach) is what a read of every item finds outside one.
TEST_F(Drag, TargetsOverOverlappingItemsAreThoseOfEveryItem) {
    use("a@0+300 b@20+30 c@50+40 d@50+10 e@100+10 f@140+60 g@200+5 h@400+20");
    at(0, 0);
    for (int tool : {0, 1})
        for (float f : {5.f, 21.f, 30.f, 48.f, 51.f, 52.f, 58.f, 62.f, 95.f, 104.f, 130.f, 199.f, 201.f, 204.f,
                        250.f, 298.f, 302.f, 310.f, 330.f, 395.f, 401.f, 430.f}) {
            tools.tool = tool;
            const float x = kX0 + f, y = rowMid(0) - 20;
            const Timeline::GestureTarget apart = timeline.gestureTargetAt(frame, document.live, x, y, 0);
            at(x, y);
            if (apart.kind != Timeline::kGestureNone) EXPECT_EQ(hintOut, apart.hint) << "tool " << tool << " at " << f;
            else EXPECT_EQ(hintOut.rfind("the ", 0), 0u) << hintOut << ", tool " << tool << " at " << f;
        }
}

// Presses choose the selection the move carries; an empty place starts a box.
TEST_F(Drag, PressesSelectAndBoxesGather) {
    use("a@0+100 b@200+100 | c@0+100 d@200+100");
    timeline.selection = {"a", "d"};
    drag(kX0 + 50, rowMid(0), kX0 + 60, rowMid(0));  // a selected: the whole selection moves
    EXPECT_EQ(text(), "a@10+100 b@200+100 | c@0+100 d@210+100");
    drag(kX0 + 250, rowMid(0), kX0 + 260, rowMid(0));  // b not selected: it alone
    EXPECT_EQ(timeline.selection, (Ids{"b"}));
    EXPECT_EQ(text(), "a@10+100 b@210+100 | c@0+100 d@210+100");

    // A box from an empty place over both rows gathers what it crosses.
    press(kX0 + 150, rowMid(0));
    EXPECT_TRUE(timeline.selection.empty());
    at(kX0 + 215, rowMid(1));
    release(kX0 + 215, rowMid(1));
    EXPECT_EQ(timeline.selection, (Ids{"b", "d"}));
    press(kX0 + 120, rowMid(1) - 25);
    at(kX0 + 90, rowMid(1) + 10);
    release(kX0 + 90, rowMid(1) + 10);
    EXPECT_EQ(timeline.selection, (Ids{"c"}));
    EXPECT_EQ(timeline.anchorItem, "c");

    // Cmd-press adds the item at the press; the move carries both.
    drag(kX0 + 250, rowMid(1), kX0 + 270, rowMid(1), kCmd);
    EXPECT_EQ(text(), "a@10+100 b@210+100 | c@20+100 d@230+100");
    // Shift-press and release in place: the range from the anchor at the release.
    timeline.setSelection({"a"}, "a");
    press(kX0 + 290, rowMid(1), kShift);
    EXPECT_EQ(timeline.selection, (Ids{"a"}));
    release(kX0 + 290, rowMid(1), kShift);
    EXPECT_EQ(timeline.selection, (Ids{"a", "b", "c", "d"}));
    EXPECT_EQ(steps().size(), 3u);
}

}  // namespace

namespace {

// Linked partners follow the grabbed edge; Keep Pairs off leaves them.
TEST(DraftPartners, FollowTheGrabbedEdge) {
    struct Case {
        int32_t kind;
        bool tail;
        bool keepPairs;
        int64_t offset;
        const char* before;
        const char* after;
    };
    const Case cases[] = {
        {Timeline::kGestureResize, true, true, 20, "a@0+100~L | snd:s@0+100~L", "a@0+120~L | snd:s@0+120~L"},
        {Timeline::kGestureResize, true, false, 20, "a@0+100~L | snd:s@0+100~L", "a@0+120~L | snd:s@0+100~L"},
        // The partner's track follows the ripple: only its own edge changes.
        {Timeline::kGestureRipple, true, true, 20, "a@0+100~L b@100+50 | snd:s@0+100~L t@100+50",
         "a@0+120~L b@120+50 | snd:s@0+120~L t@120+50"},
        // Not following: the partner is trimmed over what comes after it.
        {Timeline::kGestureRipple, true, true, 20, "a@0+100~L b@100+50 | nofollow snd:s@0+100~L t@100+50",
         "a@0+120~L b@120+50 | nofollow snd:s@0+120~L t@120+30/20"},
        {Timeline::kGestureRipple, false, true, 30, "a@0+100~L | snd:s@0+100~L",
         "a@0+70/30~L | snd:s@0+70/30~L"},
        {Timeline::kGestureSlip, false, true, 10, "a@0+100/20~L | snd:s@0+100/20~L",
         "a@0+100/30~L | snd:s@0+100/30~L"},
    };
    for (const Case& c : cases) {
        quor::Timeline timeline;
        quor::TimelineFrame frame;
        timeline.keepPairs = c.keepPairs;
        Timeline::Gesture g;
        g.kind = c.kind;
        g.tail = c.tail;
        g.itemId = "a";
        g.offset = c.offset;
        g.base = edittest::parse(c.before);
        ds::Sequence out;
        EXPECT_TRUE(timeline.makeDraft(frame, g, out)) << c.before << ": " << g.refusal;
        EXPECT_EQ(edittest::dump(out), c.after) << c.before;
    }
}

// A partner is changed in place only on an unlocked Follow track, and never
// left without a frame.
TEST(DraftPartners, RippleRefusesWhatItCannotKeepTogether) {
    struct Case {
        bool tail;
        int64_t offset;
        const char* before;
        const char* refusal;
    };
    const Case cases[] = {
        {true, 20, "a@0+100~L b@100+50 | locked snd:s@0+100~L t@100+50", "T1 is locked"},
        {false, 60, "a@0+100~L | snd:s@0+50~L", "s: the item would have no frame"},
    };
    for (const Case& c : cases) {
        quor::Timeline timeline;
        quor::TimelineFrame frame;
        Timeline::Gesture g;
        g.kind = Timeline::kGestureRipple;
        g.tail = c.tail;
        g.itemId = "a";
        g.offset = c.offset;
        g.base = edittest::parse(c.before);
        ds::Sequence out;
        EXPECT_FALSE(timeline.makeDraft(frame, g, out)) << c.before;
        EXPECT_EQ(g.refusal, c.refusal);
    }
}

}  // namespace

namespace {

// A press in the ruler strip scrubs the playhead, also with the Blade tool;
// Option on an empty place pans instead of starting a box.
TEST_F(Drag, RulerScrubsAndOptionPans) {
    for (int tool : {0, 5}) {
        use("a@0+100");
        tools.tool = tool;
        press(kX0 + 40, 110);
        EXPECT_EQ(playhead, 40);
        at(kX0 + 62.5f, 110);
        EXPECT_EQ(playhead, 62);  // ties to even
        release(kX0 + 62.5f, 110);
        EXPECT_EQ(timeline.dragMode, 0);
    }
    tools.tool = 0;
    press(kX0 + 300, rowMid(0), kOption);
    EXPECT_EQ(timeline.dragMode, 2);
    release(kX0 + 300, rowMid(0));
    EXPECT_EQ(timeline.dragMode, 0);  // the pan ends with the button
    EXPECT_TRUE(steps().empty());
}

}  // namespace
