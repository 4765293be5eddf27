// The panel's frame refreshes its render map, keeps the bar text while
// scripted and shows the strip's hover text over the band under the ruler.
#include "panel_fixture.h"
#include "quor/cadrell/cadrell_items.h"

namespace {

using paneltest::Panel;

TEST_F(Panel, RenderStripTextsAndHoverThroughTheFrame) {
    use("a@0+100");
    quor::CadrellItems cadrell;
    frame.cadrellItems = &cadrell;
    quor::RenderSpan composite;
    composite.start = 20;
    composite.end = 60;
    composite.label = "Blur on T1's composite";
    composite.ownerId = "t1";
    frame.renderSpans = {composite};
    timeline.framesPerPoint = 0.5;
    timeline.fitPending = false;
    drawPanel();
    EXPECT_EQ(timeline.renderMap.barText,
              "1 span(s) to render: 00:00:00:20-00:00:02:10 Blur on T1's composite (pending)");
    EXPECT_EQ(timeline.renderMap.clipsText, "1 clip(s) to render: a (Blur on T1's composite)");

    const float bandTop = 100 + quor::Timeline::kRulerHeight;
    // From 9 points above the band's top to 4 below it.
    const std::pair<float, bool> pointers[] = {{bandTop - 10, false}, {bandTop - 8, true}, {bandTop + 3, true},
                                               {bandTop + 5, false}};
    for (const auto& [y, shown] : pointers) {
        input.pointerX = timeline.xOfFrame(40);
        input.pointerY = y;
        drawPanel();
        EXPECT_EQ(timeline.hint == "Blur on T1's composite pending", shown) << y << ": " << timeline.hint;
    }
}

}  // namespace
