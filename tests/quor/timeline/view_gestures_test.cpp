// Gestures that move only the view or the playhead: the scrub, the Z key's
// zoom, the Zoom tool and the Hand tool.
#include <gtest/gtest.h>

#include "dravkit/ui/key_event.h"
#include "pointer_fixture.h"

namespace {

using paneltest::kX0;
using paneltest::rowMid;
constexpr uint32_t kOption = dravkit::ui::kModOption;
constexpr float kRulerY = 110;
constexpr int kZoomTool = 8, kHandTool = 9;

using ViewGesture = paneltest::Pointer;

// The scrub extent of a 100-frame sequence at 25 fps is 10 s: 250 frames.
TEST_F(ViewGesture, TheScrubStaysWithinZeroAndTheScrubExtent) {
    use("a@0+100");
    document.live.markers.push_back({255});  // a mark past the extent pulls no scrub past it
    struct Case {
        double viewStart;
        float x;
        std::int64_t playhead;
    };
    const Case cases[] = {
        {0, kX0 + 40, 40},     {0, kX0 - 30, 0},  // left of the lanes: the first frame shown
        {200, kX0 + 30, 230},  {200, kX0 + 900, 250},
        {0, kX0 + 97, 100},  // pulled onto a's end
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        timeline.viewStart = c.viewStart;
        press(kX0 + 10, kRulerY);
        EXPECT_EQ(playhead, std::int64_t(c.viewStart) + 10);
        at(c.x, kRulerY);
        EXPECT_EQ(playhead, c.playhead);
        release(c.x, kRulerY);
    }
}

TEST_F(ViewGesture, ZKeyClickZoomsAStepAndItsDragFollowsThePointer) {
    use("a@0+100");
    frame.zoomHeld = true;
    at(kX0 + 50, rowMid(0), kOption);
    EXPECT_EQ(hintOut, "zoom: a click a step out (Z, Option)");
    EXPECT_EQ(timeline.dragMode, 0);
    struct Case {
        uint32_t mods;
        std::vector<float> dys;  // the moves between the press and the release
        double scale;            // frames per point after, from 1
    };
    const Case cases[] = {
        {0, {}, 2.0 / 3.0},
        {kOption, {}, 1.5},
        {0, {2}, 2.0 / 3.0},  // under 3 points: still a click
        {0, {100}, 2},
        {0, {-100}, 0.5},
        {0, {100, 50, 0}, 1},  // down and back: the press scale
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dys.size());
        timeline.framesPerPoint = 1;
        timeline.viewStart = 1000;
        const float x = kX0 + 300, y = rowMid(1);
        press(x, y, c.mods);
        EXPECT_EQ(timeline.dragMode, 7);
        float last = y;
        for (float dy : c.dys) at(x, last = y + dy, c.mods);
        release(x, last, c.mods);
        EXPECT_EQ(timeline.dragMode, 0);
        EXPECT_NEAR(timeline.framesPerPoint, c.scale, 1e-9);
        EXPECT_NEAR(timeline.frameAtX(x), 1300, 1e-6);  // the press frame keeps its place
    }
    EXPECT_EQ(timeline.zoomDragCount, 6u);
    EXPECT_TRUE(logged("zoom: Z click: a step in around frame 1300.0: x1.500"));
}

TEST_F(ViewGesture, ZoomToolClickStepsByTwoAndABoxShowsItsSpan) {
    use("a@0+100");
    tools.tool = kZoomTool;
    struct Case {
        float x0, x1;
        uint32_t mods;
        double viewStart, scale;
    };
    const Case cases[] = {
        {kX0 + 400, kX0 + 400, 0, 200, 0.5},
        {kX0 + 400, kX0 + 403, 0, 200, 0.5},  // under 4 points: a click
        {kX0 + 400, kX0 + 400, kOption, 0, 2},
        {kX0 + 200, kX0 + 400, 0, 200, 0.2},
        {kX0 + 400, kX0 + 200, 0, 200, 0.2},  // right to left: the same span
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x1 - c.x0);
        timeline.framesPerPoint = 1;
        timeline.viewStart = 0;
        drag(c.x0, rowMid(0), c.x1, rowMid(0), c.mods);
        EXPECT_NEAR(timeline.viewStart, c.viewStart, 1e-6);
        EXPECT_NEAR(timeline.framesPerPoint, c.scale, 1e-9);
        EXPECT_TRUE(steps().empty());
    }
}

TEST_F(ViewGesture, HandToolPansTheView) {
    use("a@0+100");
    tools.tool = kHandTool;
    timeline.viewStart = 200;
    drag(kX0 + 300, rowMid(0), kX0 + 200, rowMid(0));
    EXPECT_NEAR(timeline.viewStart, 300, 1e-6);
    EXPECT_EQ(timeline.dragMode, 0);
    EXPECT_TRUE(logged("view: pan begun (the Hand tool)"));
    EXPECT_TRUE(logged("pan: the view +100 frame(s)"));
    EXPECT_TRUE(timeline.selection.empty());
}

}  // namespace
