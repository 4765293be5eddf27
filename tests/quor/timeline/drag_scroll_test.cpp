// The drag scroll near the lanes' edges: its speed by the distance past the
// zone, its cap per frame, and the drags that never scroll.
#include <gtest/gtest.h>

#include "pointer_fixture.h"

namespace {

using paneltest::kX0;
using paneltest::rowMid;
constexpr float kZoneRight = kX0 + 1000 - 16;  // the lanes are 1000 points wide

struct DragScroll : paneltest::Pointer {
    double now = 100;
    void SetUp() override {
        Pointer::SetUp();
        frame.clock = [this] { return now; };
        timeline.viewStart = 1000;
    }
    // Two frames at x, dt seconds apart: the first starts the scroll's clock.
    double scrolledAt(float x, float y, double dt) {
        at(x, y);
        const double before = timeline.viewStart;
        now += dt;
        at(x, y);
        return timeline.viewStart - before;
    }
};

TEST_F(DragScroll, SpeedGrowsPastTheZoneEdgeUpToTheCap) {
    use("a@1000+100");
    struct Case {
        float past;  // points past the zone edge
        double dt;
        double frames;  // at one frame per point
    };
    const Case cases[] = {
        {0, 0.04, 0},
        {1, 0.04, 90 * 0.04},
        {132, 0.04, 4000 * 0.04},
        {1, 1.0, 90 * 0.05},  // a slow frame counts 0.05 s at most
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.past);
        timeline.viewStart = 1000;
        press(kX0 + 500, rowMid(0));  // a box selection on an empty place
        EXPECT_NEAR(scrolledAt(kZoneRight + c.past, rowMid(0), c.dt), c.frames, 1e-6);
        EXPECT_NEAR(timeline.frameAtX(timeline.dragFrom.x), 1500, 1e-3);  // the box keeps its first corner
        release(kZoneRight + c.past, rowMid(0));
    }
    EXPECT_TRUE(logged("view: the drag scrolls the view right"));
}

TEST_F(DragScroll, SomeDragsNeverScroll) {
    struct Case {
        const char* name;
        const char* before;
        int tool;
        bool playing;
        float x;
        bool scrolls;
    };
    const float inZone = kZoneRight + 10, offLanes = kX0 + 1020;
    const Case cases[] = {
        {"a move", "a@1000+100", 0, false, inZone, true},
        {"while playing", "a@1000+100", 0, true, inZone, false},
        {"a move off the lanes", "a@1000+100", 0, false, offLanes, false},
        {"a Slip tool slip", "a@1000+100/50", 6, false, inZone, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        document = quor::Document();
        use(c.before);
        tools.tool = c.tool;
        frame.playing = c.playing;
        timeline.viewStart = 1000;
        press(kX0 + 50, rowMid(0));
        at(kX0 + 80, rowMid(0));
        EXPECT_EQ(scrolledAt(c.x, rowMid(0), 0.04) > 0, c.scrolls);
        release(c.x, rowMid(0));
    }
}

// Five rows are 38 points taller than the rows' area (with 8 to spare below).
TEST_F(DragScroll, BoxesAndMovesScrollTheRowsTrimsDoNot) {
    struct Case {
        const char* name;
        float x0;
        float scrollY;
    };
    const float bottomZone = 126 + 266 - 16;  // the tracks area ends above the scroll strip
    const Case cases[] = {
        {"a box", kX0 + 800, float(90 * 0.04)},
        {"a move", kX0 + 50, float(90 * 0.04)},
        {"a trim", kX0 + 99, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        document = quor::Document();
        use("a@1000+100 | b@0+10 | c@0+10 | d@0+10 | e@0+10");
        timeline.viewStart = 1000;
        timeline.scrollY = 0;
        press(c.x0, rowMid(0));
        at(c.x0, rowMid(0) + 20);
        at(c.x0, bottomZone + 1);
        now += 0.04;
        at(c.x0, bottomZone + 1);
        EXPECT_NEAR(timeline.scrollY, c.scrollY, 1e-4);
        release(c.x0, bottomZone + 1);
    }
}

}  // namespace
