#include <gtest/gtest.h>

#include "pointer_fixture.h"
#include "quor/anim/keys.h"
#include "quor/timeline/automation_lanes.h"

namespace {

namespace ds = dravkit::sequence;
using quor::AnimChannel;
using quor::FxOwner;
using paneltest::Pointer;

const AnimChannel kOpacity{ds::AnimParam::gainDb, "out", "opacity"};
const AnimChannel kClipOpacity{ds::AnimParam::opacity, "", ""};
const FxOwner kT1{FxOwner::track, "t1"};
constexpr uint32_t kShift = dravkit::ui::kModShift, kOption = dravkit::ui::kModOption;

// One track at 1 frame per point: its opacity lane lies at y 190, 58 tall,
// so a value v is drawn at y 197 + (1 - v) x 44 and frame f at x 152 + f.
struct LaneKeys : Pointer {
    void withKeys(const std::string& notation, std::vector<ds::Keyframe> keys) {
        use(notation);
        document.live.tracks[0].keyframes["opacity"] = std::move(keys);
        document.undoSteps.clear();
        at(0, 0);
    }
    std::string keys() {
        std::string text;
        for (const ds::Keyframe& k : quor::channelKeys(document.live, kT1, kOpacity))
            text += (text.empty() ? "" : " ") + std::to_string(k.frame) + ":" + ds::numberText(k.value);
        return text;
    }
    // The second press of a double click.
    void doublePress(float x, float y) {
        input.leftDown = input.leftPressed = true;
        input.pressX = x;
        input.pressY = y;
        input.clickCount = 2;
        at(x, y);
    }
};

TEST_F(LaneKeys, WhatThePointerIsOver) {
    withKeys("a@0+100", {{20, 0.5}, {25, 0.5}, {60, 0.7}});
    struct Case {
        float x, y;
        int key;
        const char* hover;
    } cases[] = {
        {172, 226, 0, "keyframe 1 of T1"},         // 7.0 points below the first
        {172, 226.1f, -1, "the Opacity lane of T1"},  // 7.1: nothing
        {174.5f, 219, 1, "keyframe 2 of T1"},      // halfway: the later one
        {192, 215.5f, -1, "the line of T1"},       // 5 points from the line at 0.6
        {192, 222, -1, "the Opacity lane of T1"},
    };
    for (const Case& c : cases) {
        at(c.x, c.y);
        EXPECT_EQ(timeline.hoveredKey.index, c.key) << c.x << "," << c.y;
        EXPECT_EQ(hintOut, c.hover) << c.x << "," << c.y;
    }
    at(172, 219);
    EXPECT_EQ(timeline.hint, "Keyframe 1 of Opacity: drag it (time between its neighbours, value); click: select "
                             "(Shift: more); Delete: remove the selected");
}

TEST_F(LaneKeys, DraggingAKeyframe) {
    struct Case {
        const char* notation;
        float x0, y0, x1, y1;
        uint32_t mods;
        const char* keys;
    } cases[] = {
        {"a@0+100", 172, 219, 172, 216.1f, 0, "20:0.5 60:0.5"},   // 2.9 points: nothing
        {"a@0+100", 172, 219, 172, 216, 0, "20:0.57 60:0.5"},     // 3: the value follows
        {"a@0+100", 172, 219, 178, 216, 0, "20:0.57 60:0.5"},     // 6 sideways: the time stays
        {"a@0+100", 172, 219, 179, 216, 0, "27:0.57 60:0.5"},     // past 6: it follows too
        {"a@0+100", 172, 219, 400, 219, 0, "59:0.5 60:0.5"},      // never past its neighbour
        {"a@0+100", 172, 219, 100, 219, 0, "0:0.5 60:0.5"},       // nor before the range
        {"a@0+100 b@150+50", 212, 219, 400, 219, 0, "20:0.5 99:0.5"},  // over its item
        {"a@0+100", 172, 219, 192, 208, kShift, "20:0.75 60:0.5"},     // Shift from the start: value only
    };
    for (const Case& c : cases) {
        withKeys(c.notation, {{20, 0.5}, {60, 0.5}});
        drag(c.x0, c.y0, c.x1, c.y1, c.mods);
        EXPECT_EQ(keys(), c.keys) << c.x1 << "," << c.y1;
        EXPECT_EQ(steps().size(), std::string(c.keys) == "20:0.5 60:0.5" ? 0u : 1u) << c.x1 << "," << c.y1;
        EXPECT_EQ(timeline.dragMode, 0);
    }
    // Shift pressed once the time moved keeps the value.
    withKeys("a@0+100", {{20, 0.5}, {60, 0.5}});
    press(172, 219);
    at(182, 219);
    at(190, 200, kShift);
    release(190, 200, kShift);
    EXPECT_EQ(keys(), "38:0.5 60:0.5");
    EXPECT_EQ(steps(), std::vector<std::string>{"Move Keyframe"});
    EXPECT_TRUE(logged("automation: T1 Opacity: keyframe 1 from 00:00:00:20 50 % to 00:00:01:13 50 % (a keyframe "
                       "dragged)"));
}

TEST_F(LaneKeys, DraggingTheLineMovesBothAlike) {
    withKeys("a@0+100", {{20, 0.5}, {60, 0.7}});
    press(192, 215);
    at(192, 200);
    at(192, 193);  // past the top: the upper key stops at 100 %
    EXPECT_EQ(keys(), "20:0.91 60:1");
    at(192, 215);  // back where it began: their difference again
    release(192, 215);
    EXPECT_EQ(keys(), "20:0.5 60:0.7");
    EXPECT_EQ(steps(), std::vector<std::string>{"Move Keyframes"});
    EXPECT_EQ(timeline.keySelection.keys, (std::set<int32_t>{0, 1}));
}

TEST_F(LaneKeys, AddingOnTheLine) {
    // An Option-click adds a keyframe where the line is and drags it: one step.
    withKeys("a@0+100", {{20, 0.5}, {60, 0.7}});
    press(192, 215, kOption);
    at(192, 197, kOption);
    release(192, 197, kOption);
    EXPECT_EQ(keys(), "20:0.5 40:1 60:0.7");
    EXPECT_EQ(steps(), std::vector<std::string>{"Add Opacity Keyframe"});
    document.undo();
    EXPECT_EQ(keys(), "20:0.5 60:0.7");

    // A double click at a time that holds a keyframe (8 points from it when
    // zoomed in) still makes its step and says so.
    withKeys("a@0+100", {{20, 0.5}, {60, 0.5}});
    timeline.framesPerPoint = 0.05;
    at(0, 0);
    doublePress(560, 219);
    release(560, 219);
    EXPECT_EQ(keys(), "20:0.5 60:0.5");
    EXPECT_EQ(steps(), std::vector<std::string>{"Add Opacity Keyframe"});
    EXPECT_TRUE(logged("(a double click on the line) (one was there)"));
    EXPECT_EQ(timeline.keySelection.keys, std::set<int32_t>{0});
}

TEST_F(LaneKeys, SelectionAndLockedTracks) {
    withKeys("a@0+100", {{20, 0.5}, {60, 0.5}});
    timeline.selection = {"a"};
    press(172, 219);
    release(172, 219);
    press(212, 219, kShift);
    release(212, 219, kShift);
    EXPECT_EQ(timeline.keySelection.keys, (std::set<int32_t>{0, 1}));
    EXPECT_TRUE(timeline.selection.empty());  // a track's lane empties the item selection
    EXPECT_EQ(timeline.currentTrack, "t1");
    press(212, 219, kShift);  // Shift on a selected one takes it out and still drags it
    release(212, 219, kShift);
    EXPECT_EQ(timeline.keySelection.keys, std::set<int32_t>{0});
    EXPECT_TRUE(steps().empty());

    withKeys("locked a@0+100", {{20, 0.5}, {60, 0.5}});
    press(172, 219);
    at(190, 200);
    release(190, 200);
    EXPECT_EQ(keys(), "20:0.5 60:0.5");
    EXPECT_EQ(timeline.hint, "Track 1 \xC2\xB7 Opacity: T1 is locked (unlock it to edit its keyframes here)");
}

TEST_F(LaneKeys, DeletingSelectedKeys) {
    withKeys("a@0+100", {{20, 0.5}, {40, 0.2}, {60, 0.7}});
    timeline.keySelection = {kT1, kOpacity, {1}};
    EXPECT_EQ(timeline.deleteSelectedKeys(frame, "Delete"), "1 keyframe of T1's Opacity deleted (Delete)");
    EXPECT_EQ(keys(), "20:0.5 60:0.7");
    EXPECT_EQ(timeline.deleteSelectedKeys(frame, "Delete"), "no keyframe selected");

    // Stale indexes: refused, and the selection goes.
    timeline.keySelection = {kT1, kOpacity, {1, 5}};
    EXPECT_EQ(timeline.deleteSelectedKeys(frame, "Delete"), "no keyframe selected");
    EXPECT_TRUE(timeline.keySelection.empty());
    EXPECT_EQ(steps(), std::vector<std::string>{"Delete Keyframe"});

    // Every key of a clip's opacity with the playhead past the clip: the
    // value at its last frame stays.
    use("a@10+50");
    document.live.tracks[0].items[0].clip.keyframes[5] = {{0, 0.2}, {49, 0.8}};
    playhead = 500;
    timeline.keySelection = {{FxOwner::clip, "a"}, kClipOpacity, {0, 1}};
    const std::string message = timeline.deleteSelectedKeys(frame, "Forward Delete");
    EXPECT_EQ(message.rfind("2 keyframes of a's ", 0), 0u) << message;
    EXPECT_NE(message.find(" deleted (Forward Delete): no keyframe left, "), std::string::npos) << message;
    EXPECT_TRUE(document.live.tracks[0].items[0].clip.keyframes[5].empty());
    EXPECT_DOUBLE_EQ(document.live.tracks[0].items[0].clip.opacity, 0.8);
    EXPECT_EQ(steps().back(), "Delete Keyframes");
}

TEST_F(LaneKeys, HeightGrip) {
    // The grip lies across the header column from 4 above the lane's bottom (y 248).
    struct Case {
        int stored;
        float dy;
        const char* logged;
        int after;
    } cases[] = {
        {0, 100, "the height of T1 \xC2\xB7 Opacity: 58 -> 158 points (its border dragged)", 158},
        {0, 500, "58 -> 240 points (its border dragged)", 240},
        {0, -100, "58 -> 24 points (its border dragged)", 24},
        {0, 0, "the height of T1 \xC2\xB7 Opacity: 58 points, no change (its border pressed and let go)", 0},
        {100, -42, "100 -> 58 points, its default (its border dragged)", 0},
    };
    for (const Case& c : cases) {
        withKeys("a@0+100", {{20, 0.5}, {60, 0.5}});
        quor::setLaneHeightEntry(document.live.tracks[0].extra, quor::kLanesMember, kOpacity, c.stored);
        at(0, 0);
        const float bottom = timeline.lanes[0].y + timeline.lanes[0].height;
        at(80, bottom);
        EXPECT_EQ(timeline.hint, "Drag up or down: the height of T1 \xC2\xB7 Opacity (a double click: its default)");
        press(80, bottom);
        at(80, bottom + c.dy / 2);
        at(80, bottom + c.dy);
        if (c.dy != 0) EXPECT_NE(timeline.lanes[0].height, c.stored ? c.stored : 58) << "follows before the release";
        release(80, bottom + c.dy);
        EXPECT_TRUE(logged(c.logged)) << c.logged;
        EXPECT_EQ(quor::laneHeightSetting(document.live.tracks[0].extra, quor::kLanesMember, kOpacity), c.after);
        EXPECT_EQ(steps().size(), c.dy == 0 ? 0u : 1u) << c.logged;
    }
    // A double click on the grip of a lane at its default.
    withKeys("a@0+100", {{20, 0.5}, {60, 0.5}});
    doublePress(80, 249);
    release(80, 249);
    EXPECT_TRUE(logged("the height of T1 \xC2\xB7 Opacity: 58 points already (a double click on its border)"));
    EXPECT_TRUE(steps().empty());
}

TEST_F(LaneKeys, CollapsingAndExpanding) {
    withKeys("a@0+100", {{20, 0.5}, {60, 0.5}});
    const auto disclosure = timeline.laneDisclosureRect(timeline.lanes[0]);
    press(disclosure.x + 7, disclosure.y + 7);
    release(disclosure.x + 7, disclosure.y + 7);
    EXPECT_TRUE(timeline.lanes[0].collapsed);
    EXPECT_FLOAT_EQ(timeline.lanes[0].height, 20);
    at(172, 200);  // a collapsed lane takes no edit
    EXPECT_EQ(hintOut, "the Opacity lane of T1, collapsed");
    EXPECT_EQ(timeline.hoveredKey.index, -1);
    input.rightPressed = true;
    at(172, 200);
    EXPECT_FALSE(logged("menu: track header"));  // its right press opens no menu
    doublePress(300, 200);
    release(300, 200);
    EXPECT_FALSE(timeline.lanes[0].collapsed);
    EXPECT_EQ(steps(), (std::vector<std::string>{"Collapse Automation Lane T1 Opacity", "Expand Automation Lane T1 Opacity"}));
    EXPECT_TRUE(logged("Automation Lane T1 Opacity expanded: T1:opacity (a double click on it)"));
}

TEST_F(LaneKeys, PointsForScriptedPresses) {
    withKeys("a@0+100", {{20, 0.5}, {60, 1}, {150, 0.2}});  // the last lies past the item
    float x = 0, y = 0;
    ASSERT_TRUE(timeline.keyPoint(document.live, kT1, kOpacity, 0, x, y));
    EXPECT_FLOAT_EQ(x, 172);
    EXPECT_FLOAT_EQ(y, 219);
    EXPECT_FALSE(timeline.keyPoint(document.live, kT1, kOpacity, 2, x, y));
    EXPECT_FALSE(timeline.keyPoint(document.live, kT1, kOpacity, 3, x, y));
    ASSERT_TRUE(timeline.lanePoint(kT1, kOpacity, 30, 0, x, y));
    EXPECT_FLOAT_EQ(x, 182);
    EXPECT_FLOAT_EQ(y, 197);
    ASSERT_TRUE(timeline.lanePoint(kT1, kOpacity, 30, -1, x, y));
    EXPECT_FLOAT_EQ(y, -1);
    EXPECT_FALSE(timeline.lanePoint(kT1, kOpacity, 5000, 0, x, y));
    EXPECT_FALSE(timeline.lanePoint({FxOwner::track, "t9"}, kOpacity, 30, 0, x, y));
    EXPECT_FLOAT_EQ(timeline.laneLineY(document.live, kT1, kOpacity, 40), 208);

    quor::setLaneCollapsedEntry(document.live.tracks[0].extra, quor::kLanesMember, kOpacity, true);
    at(0, 0);
    EXPECT_FALSE(timeline.keyPoint(document.live, kT1, kOpacity, 0, x, y));
    EXPECT_FLOAT_EQ(timeline.laneLineY(document.live, kT1, kOpacity, 40), 200);
}

}  // namespace
