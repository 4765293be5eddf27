// The snap line and its tag, drawn on the GPU into an offscreen target and
// compared with a reference picture.
#include <gtest/gtest.h>

#include "panel_fixture.h"
#include "dravkit/ui/theme.h"
#include "dravkit/ui/ui.h"
#include "quor/document/document.h"
#include "quor/timeline/timeline.h"
#include "quor/timeline/timeline_frame.h"
#include "tests/picture_check.h"

namespace {

constexpr int kW = 320, kH = 120;

TEST(SnapMark, LineAndTagMatchTheReferenceAndLastOneFrame) {
    quor::Document document;
    document.live = edittest::parse("a@100+50 b@200+50");
    quor::Timeline timeline;
    timeline.lanesX = 20;
    timeline.lanesWidth = 300;
    timeline.framesPerPoint = 2;
    quor::ToolSettings tools;
    int64_t playhead = 0;
    const std::vector<uint8_t> px = picturetest::drawnOffscreen(kW, kH, [&](NVGcontext* vg) {
        paneltest::PaintFrame paint(vg, document, tools, playhead);
        quor::TimelineFrame& frame = paint.frame;
        nvgBeginPath(vg);
        nvgRect(vg, 0, 0, kW, kH);
        nvgFillColor(vg, dravkit::ui::theme()[0]);
        nvgFill(vg);
        int64_t delta = 0;
        EXPECT_TRUE(timeline.snapTo(frame, {195}, {}, false, delta, 195, false, 0));
        EXPECT_EQ(delta, 5);
        timeline.drawSnapMark(frame, 10, 100);
        EXPECT_FALSE(timeline.snapMark);  // drawn once, then gone
    });
    ASSERT_FALSE(px.empty());
    if (picturetest::writeReferenceInstead(px, kW, kH, "timeline/snap_mark.png")) GTEST_SKIP() << "wrote";
    picturetest::expectMatchesReference(px, kW, kH, "timeline/snap_mark.png");
}

}  // namespace
