// The Range Selection tool: the span and rows a drag marks, what removes the
// range, and the clips of an Auto Cadrell item it selects.
#include <gtest/gtest.h>

#include "pointer_fixture.h"
#include "quor/cadrell/cadrell_items.h"

namespace {

using paneltest::kX0;
using paneltest::rowMid;
using Ids = std::vector<std::string>;
constexpr int kRangeTool = 4;

struct Range : paneltest::Pointer {
    void SetUp() override {
        Pointer::SetUp();
        tools.tool = kRangeTool;
    }
};

TEST_F(Range, ADragMarksSnappedFramesOnTheRowsItCovers) {
    struct Case {
        const char* name;
        float x0, y0, x1, y1;
        std::int64_t from, to;
        Ids tracks;
    };
    const float r0 = rowMid(0), r1 = rowMid(1);
    const Case cases[] = {
        {"left to right", kX0 + 200, r0, kX0 + 400, r0, 200, 400, {"t1"}},
        {"right to left", kX0 + 400, r0, kX0 + 200, r0, 200, 400, {"t1"}},
        {"two rows", kX0 + 200, r1, kX0 + 400, r0, 200, 400, {"t1", "t2"}},
        {"left of frame 0", kX0 + 200, r0, kX0 - 40, r0, 0, 200, {"t1"}},
        {"snapped to an edge", kX0 + 200, r0, kX0 + 303, r0, 200, 300, {"t1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        use("a@0+100 b@300+50 | c@0+100");
        timeline.selection = {"a"};
        drag(c.x0, c.y0, c.x1, c.y1);
        ASSERT_TRUE(timeline.rangeSelection.has_value());
        EXPECT_EQ(timeline.rangeSelection->from, c.from);
        EXPECT_EQ(timeline.rangeSelection->to, c.to);
        EXPECT_EQ(timeline.rangeSelection->trackIds, c.tracks);
        EXPECT_TRUE(timeline.selection.empty());
        EXPECT_EQ(timeline.dragMode, 0);
    }
    EXPECT_TRUE(logged("select: Range Selection: 00:00:08:00-00:00:16:00 (200 frames) on T2, T1"));
}

TEST_F(Range, AClickOrADragWithoutLengthRemovesTheRange) {
    struct Case {
        const char* name;
        float x0, y0, x1, y1;
    };
    const Case cases[] = {
        {"a click", kX0 + 200, rowMid(0), kX0 + 200, rowMid(0)},
        {"straight down", kX0 + 200, rowMid(0), kX0 + 200, rowMid(1)},
        {"below the rows", kX0 + 200, rowMid(3), kX0 + 400, rowMid(3)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        use("a@0+100 b@300+50 | c@0+100");
        timeline.rangeSelection = quor::Timeline::RangeSelection{{"t1"}, 10, 20};
        drag(c.x0, c.y0, c.x1, c.y1);
        EXPECT_FALSE(timeline.rangeSelection.has_value());
    }
}

// Clips of 2 s from song time 10 at 25 fps: they start at frames 0, 50, 100, 150.
TEST_F(Range, ARangeOverAnAutoCadrellItemSelectsItsClips) {
    quor::CadrellItems items;
    auto result = std::make_shared<quor::CadrellResult>();
    result->state = quor::CadrellResult::kReady;
    result->songStart = 10;
    result->clipSongStarts = {10, 12, 14, 16};
    items.results["k"] = result;
    items.results["m"] = result;
    frame.cadrellItems = &items;
    use("cad:k@0+200 cad:m@300+200");
    drag(kX0 + 60, rowMid(0), kX0 + 420, rowMid(0));
    EXPECT_EQ(timeline.cadrellClipItem, "k");  // the first item only
    EXPECT_EQ(timeline.cadrellClipAnchor, 1);
    EXPECT_EQ(timeline.cadrellClips, (std::set<std::int32_t>{1, 2, 3}));
    EXPECT_EQ(timeline.selection, (std::set<std::string>{"k"}));
}

}  // namespace
