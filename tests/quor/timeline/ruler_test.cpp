// The ruler's steps, the scroll strip's thumb and drag, and the wheel and
// middle-button navigation over the panel.
#include <gtest/gtest.h>

#include <cmath>

#include "../app/app_test_support.h"
#include "dravkit/ui/key_event.h"
#include "panel_fixture.h"
#include "quor/app/cursor_kind.h"

namespace {

using paneltest::Panel;
using quor::Timeline;
namespace ui = dravkit::ui;

TEST(TimelineRuler, StepIsTheFirstThatReachesNinetySixPoints) {
    struct Case {
        double fps, framesPerPoint, seconds;
        int64_t frames;
    } cases[] = {
        {25, 0.5, 2, 50},   {25, 1, 5, 125},       {25, 300, 1200, 30000},
        {25, 5000, 14400, 360000},                 // none reaches: the last
        {24000.0 / 1001, 0.25, 1, 24},             // whole frames of the rate
        {25, 0.01, 0.04, 1},                       // never below one frame
    };
    for (const Case& c : cases) {
        const Timeline::RulerStep step = Timeline::rulerStep(c.fps, c.framesPerPoint);
        EXPECT_EQ(step.seconds, c.seconds) << c.framesPerPoint;
        EXPECT_EQ(step.frames, c.frames) << c.framesPerPoint;
    }
}

TEST(TimelineScrollStrip, ThumbFillsOrKeepsSixPoints) {
    const ui::Rect strip{100, 0, 400, 8};
    Timeline::StripThumb t = Timeline::stripThumb(strip, 1000, 0, 1000);
    EXPECT_EQ(t.x, 100);
    EXPECT_EQ(t.w, 400);
    t = Timeline::stripThumb(strip, 1000, 500, 2);  // under 6 points: centred on the span
    EXPECT_FLOAT_EQ(t.w, 6);
    EXPECT_FLOAT_EQ(t.x + 3, (t.x0 + t.x1) / 2);
    t = Timeline::stripThumb(strip, 1000, 999, 1);  // at the end: kept inside
    EXPECT_FLOAT_EQ(t.x, 494);
    t = Timeline::stripThumb({0, 0, 4, 8}, 0, 0, 0);  // a strip narrower than a thumb
    EXPECT_EQ(t.w, 4);
    EXPECT_EQ(t.x, 0);
}

TEST_F(Panel, StripDragIsClampedToTheStoredSpan) {
    use("a@0+1000");
    drawPanel();
    timeline.zoomAbout(0.1, 0);  // 125 frames of 1000 visible: the thumb at x 152-277
    apptest::LogTap view("view");
    input.pointerX = input.pressX = 200;
    input.pointerY = input.pressY = 395;
    input.leftDown = input.leftPressed = true;
    drawPanel();
    EXPECT_TRUE(timeline.stripDrag.dragging);
    EXPECT_EQ(timeline.viewStart, 0);  // grabbed where it was pressed
    input.pointerX = 250;
    drawPanel();
    EXPECT_DOUBLE_EQ(timeline.viewStart, 50);
    input.pointerX = 5000;
    drawPanel();
    EXPECT_DOUBLE_EQ(timeline.viewStart, 875);  // the view's end at the stored span
    input.pointerX = -400;
    drawPanel();
    EXPECT_EQ(timeline.viewStart, 0);
    input.leftDown = false;
    input.leftReleased = true;
    drawPanel();
    EXPECT_FALSE(timeline.stripDrag.dragging);
    ASSERT_EQ(view.lines().size(), 1u);
    EXPECT_EQ(view.lines()[0].rfind("the scroll strip dragged: view 00:00:00:00-00:00:05:00 (", 0), 0u);
    EXPECT_NE(view.lines()[0].find("(the strip across 00:00:40:00)"), std::string::npos);

    // A press off the thumb centres the visible span under the pointer.
    input.pointerX = input.pressX = 652;
    input.leftDown = input.leftPressed = true;
    drawPanel();
    EXPECT_DOUBLE_EQ(timeline.viewStart, 500 - 62.5);
}

TEST_F(Panel, WheelModifiersChooseHeightZoomOrScroll) {
    use("a@0+1000");
    drawPanel();
    timeline.zoomAbout(0.1, 500);
    const double fpp = timeline.framesPerPoint, start = timeline.viewStart;
    apptest::LogTap zoom("zoom");
    input.pointerX = 600;
    input.pointerY = 200;
    const auto turn = [&](float dx, float dy, uint32_t modifiers) {
        input.wheelX = dx;
        input.wheelY = dy;
        input.modifiers = modifiers;
        drawPanel();
    };
    turn(0, 1, ui::kModOption | ui::kModCmd);  // the tracks' height only
    EXPECT_NEAR(timeline.trackHeightScale, std::exp(0.15), 1e-9);
    EXPECT_EQ(timeline.framesPerPoint, fpp);
    EXPECT_EQ(timeline.viewStart, start);
    ASSERT_EQ(zoom.lines().size(), 1u);
    EXPECT_EQ(zoom.lines()[0].rfind("the tracks' height (Ctrl+Alt+scroll) x1.16: T1 67 pt;", 0), 0u)
        << zoom.lines()[0];

    const double frameUnder = timeline.frameAtX(600);
    turn(0, 1, ui::kModCmd);  // zoom about the frame under the pointer
    EXPECT_NEAR(timeline.framesPerPoint, fpp * std::exp(-0.15), 1e-12);
    EXPECT_NEAR(timeline.frameAtX(600), frameUnder, 1e-6);
    EXPECT_NEAR(timeline.trackHeightScale, std::exp(0.15), 1e-9);

    const double f = timeline.framesPerPoint, s = timeline.viewStart;
    turn(0, -1, ui::kModShift);  // Shift is no zoom: rows fit, so the wheel scrolls in time
    EXPECT_EQ(timeline.framesPerPoint, f);
    EXPECT_NEAR(timeline.viewStart, s + 18 * f, 1e-9);
    turn(2, 1, 0);  // mostly sideways: in time by the sideways delta
    EXPECT_NEAR(timeline.viewStart, s + 18 * f - 36 * f, 1e-9);
    EXPECT_EQ(input.wheelX, 0);  // taken
}

TEST_F(Panel, WheelScrollsTallRowsDownward) {
    use("a@0+10 | b@0+10 | c@0+10 | d@0+10 | e@0+10 | f@0+10");
    drawPanel();
    input.pointerX = 600;
    input.pointerY = 200;
    input.wheelY = -2;
    drawPanel();
    EXPECT_FLOAT_EQ(timeline.scrollY, 36);
    EXPECT_EQ(timeline.viewStart, 0);
}

TEST_F(Panel, MiddlePanLogsNothingAndAHandPanItsDistance) {
    use("a@0+1000");
    drawPanel();
    timeline.zoomAbout(0.1, 500);
    apptest::LogTap view("view");
    const double start = timeline.viewStart;
    input.pointerX = 600;
    input.pointerY = 200;
    input.middleDown = input.middlePressed = true;
    drawPanel();
    EXPECT_EQ(timeline.dragMode, 2);
    input.pointerX = 500;
    drawPanel();
    EXPECT_NEAR(timeline.viewStart, start + 100 * timeline.framesPerPoint, 1e-9);
    EXPECT_EQ(cursor, quor::kCursorClosedHand);
    EXPECT_EQ(hintOut, "pan");
    input.middleDown = false;
    drawPanel();
    EXPECT_EQ(timeline.dragMode, 0);
    EXPECT_TRUE(view.lines().empty());

    // The Hand tool begins the same pan with its start known.
    tools.tool = 9;
    timeline.dragMode = 2;
    timeline.panStartView = timeline.viewStart;
    timeline.panLastX = 500;
    timeline.panLastY = 200;
    input.leftDown = true;
    input.pointerX = 540;
    drawPanel();
    input.leftDown = false;
    drawPanel();
    EXPECT_EQ(timeline.panStartView, -1);
    ASSERT_EQ(view.lines().size(), 1u);
    EXPECT_EQ(view.lines()[0], "pan: the view -5 frame(s), the tracks 0 pt down (the Hand tool)");
}

}  // namespace
