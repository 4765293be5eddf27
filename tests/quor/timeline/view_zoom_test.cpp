// The view over time: its limits, fit, zoom, reveal, and the hit tests.
#include <gtest/gtest.h>

#include <cmath>

#include "panel_fixture.h"
#include "quor/cadrell/cadrell_items.h"

namespace {

namespace ds = dravkit::sequence;
using paneltest::Panel;
using quor::Timeline;

TEST(TimelineViewLimits, ViewLengthAndLongestView) {
    struct Case {
        const char* notation;
        ds::Rate rate;
        int64_t view, longest;
    } cases[] = {
        {"", {25, 1}, 250, 360000},                // ten seconds, four hours
        {"a@0+1000", {25, 1}, 1250, 360000},      // a quarter more
        {"a@0+7", {25, 1}, 250, 360000},          // 7 + 1, raised to ten seconds
        {"a@0+400000", {25, 1}, 500000, 500000},  // longer than four hours
        {"", {30, 0}, 250, 360000},               // no denominator: 25 fps
        {"", {24000, 1001}, 240, 345255},
    };
    for (const Case& c : cases) {
        ds::Sequence s = edittest::parse(c.notation);
        s.rate = c.rate;
        EXPECT_EQ(Timeline::viewLengthOf(s), c.view) << c.notation;
        EXPECT_EQ(Timeline::maxViewLengthOf(s), c.longest) << c.notation;
    }
}

TEST_F(Panel, FirstFrameFitsTheSequence) {
    use("a@0+1000");
    drawPanel();
    EXPECT_EQ(timeline.viewStart, 0);
    EXPECT_DOUBLE_EQ(timeline.framesPerPoint, 1250.0 / 1000.0);
    EXPECT_FALSE(timeline.fitPending);
}

TEST_F(Panel, RevealFrameLeavesAVisibleFrameAndPagesToAQuarter) {
    use("a@0+1000");
    drawPanel();
    timeline.zoomAbout(0.2, 0);  // 0.25 frames per point: frames 0-250 in view
    ASSERT_DOUBLE_EQ(timeline.framesPerPoint, 0.25);
    timeline.revealFrame(250);  // the right edge is inside
    EXPECT_EQ(timeline.viewStart, 0);
    timeline.revealFrame(251);
    EXPECT_DOUBLE_EQ(timeline.viewStart, 251 - 62.5);
    // Never so far that the view ends after the view length: 1250 - 250.
    timeline.revealFrame(1240);
    EXPECT_DOUBLE_EQ(timeline.viewStart, 1000);
    timeline.revealFrame(5000);  // a frame beyond the length may end the view
    EXPECT_DOUBLE_EQ(timeline.viewStart, 4750);
    timeline.revealFrame(-10);
    EXPECT_EQ(timeline.viewStart, 0);
}

TEST_F(Panel, ZoomAboutKeepsTheFrameOrPinsAnOffScreenOneToTheNearerEdge) {
    use("a@0+1000");
    drawPanel();
    timeline.zoomAbout(0.5, 500);  // on screen: frame 500 keeps its x
    const float x = timeline.xOfFrame(500);
    timeline.zoomAbout(0.5, 500);
    EXPECT_NEAR(timeline.xOfFrame(500), x, 1e-3);
    const double right = timeline.frameAtX(timeline.lanesX + timeline.lanesWidth);
    timeline.zoomAbout(0.5, right + 100);  // off to the right: it lands on the right edge
    EXPECT_NEAR(timeline.xOfFrame(right + 100), timeline.lanesX + timeline.lanesWidth, 1e-3);
    const double left = timeline.viewStart - 40;
    ASSERT_GT(left, 0);
    timeline.zoomAbout(2, left);  // off to the left: the left edge
    EXPECT_NEAR(timeline.viewStart, left, 1e-9);
}

TEST_F(Panel, ZoomNeverPassesTheLimits) {
    use("a@0+1000");
    drawPanel();
    timeline.zoomAbout(1e-6, 100);
    EXPECT_DOUBLE_EQ(timeline.framesPerPoint, 1.0 / 24);  // 24 points a frame
    timeline.zoomAbout(1e9, 100);
    EXPECT_DOUBLE_EQ(timeline.framesPerPoint, 360.0);  // four hours across 1000 points
    EXPECT_EQ(timeline.viewStart, 0);
    // A longest view that fits in less than 1/24 frame per point is shown whole.
    timeline.lanesWidth = 10'000'000;
    timeline.framesPerPoint = 0.001;
    timeline.clampView(100);
    EXPECT_DOUBLE_EQ(timeline.framesPerPoint, 1e-5);
}

TEST_F(Panel, ZoomLevelsClampAndRoundTrip) {
    use("a@0+1000");
    drawPanel();
    const ds::Sequence& s = document.live;
    for (double level : {0.0, 0.25, 0.5, 0.9, 1.0}) {
        timeline.setZoomLevel(s, level, 100);
        EXPECT_NEAR(timeline.zoomLevel(s), level, 1e-9) << level;
    }
    timeline.setZoomLevel(s, 1.7, 100);
    EXPECT_DOUBLE_EQ(timeline.framesPerPoint, 1.0 / 24);
    EXPECT_NEAR(timeline.zoomLevel(s), 1, 1e-12);
    timeline.setZoomLevel(s, -0.2, 100);
    EXPECT_DOUBLE_EQ(timeline.framesPerPoint, 360.0);
    EXPECT_EQ(timeline.zoomLevel(s), 0);
    // Right after a fit request the zoom is anchored at the time area's middle.
    timeline.zoomToFit();
    const double offset = timeline.setZoomLevel(s, 1, 100);
    EXPECT_DOUBLE_EQ(offset, 500.0 / 24);
    EXPECT_DOUBLE_EQ(timeline.viewStart, 100 - 500.0 / 24);
}

TEST_F(Panel, ToggleFitGoesBackExactlyUnlessAnotherZoomCame) {
    use("a@0+1000");
    drawPanel();
    timeline.zoomAbout(0.1, 600);
    const double start = timeline.viewStart, fpp = timeline.framesPerPoint;
    timeline.toggleFit();
    EXPECT_EQ(timeline.viewStart, 0);
    EXPECT_DOUBLE_EQ(timeline.framesPerPoint, 1.25);
    timeline.toggleFit();
    EXPECT_EQ(timeline.viewStart, start);
    EXPECT_EQ(timeline.framesPerPoint, fpp);
    EXPECT_FALSE(timeline.fitPending);

    timeline.toggleFit();
    timeline.zoomAbout(0.5, 100);  // forgets the kept view
    timeline.toggleFit();
    EXPECT_EQ(timeline.viewStart, 0);
    EXPECT_DOUBLE_EQ(timeline.framesPerPoint, 1.25);
}

TEST_F(Panel, ShowFramesAndTheDescription) {
    use("a@0+1000");
    drawPanel();
    timeline.showFrames(100, 100);  // empty span: nothing
    EXPECT_DOUBLE_EQ(timeline.framesPerPoint, 1.25);
    timeline.showFrames(250, 750);
    EXPECT_EQ(timeline.viewStart, 250);
    EXPECT_DOUBLE_EQ(timeline.framesPerPoint, 0.5);
    EXPECT_EQ(timeline.describeView(document.live),
              "view 00:00:10:00-00:00:30:00 (0.500 frames per point, 0.0200 s per point; the lanes 1000 pt, the "
              "sequence 00:00:40:00)");
}

TEST_F(Panel, HitTestsOnTheLastFramesRows) {
    use("a@0+200 b@100+200 | | c@50+10");
    drawPanel();  // rows at 130, 190 and 250, each 58 high; 1.25 frames per point
    const float x150 = timeline.xOfFrame(150);
    const ds::Sequence& s = document.live;
    ASSERT_NE(timeline.itemAt(s, x150, 140), nullptr);
    EXPECT_EQ(timeline.itemAt(s, x150, 140)->id, "b");  // the later of two overlapping items
    EXPECT_EQ(timeline.itemAt(s, timeline.xOfFrame(50), 140)->id, "a");
    EXPECT_EQ(timeline.itemAt(s, x150, 200), nullptr);  // a track without items
    EXPECT_EQ(timeline.itemAt(s, x150, 188.5f), nullptr);  // the gap between rows
    EXPECT_EQ(timeline.itemAt(s, 100, 140), nullptr);      // over the headers
    EXPECT_EQ(timeline.trackAt(s, 250)->id, "t3");
    EXPECT_EQ(timeline.trackAt(s, 308), nullptr);
    EXPECT_TRUE(timeline.isOverTracks(500, 126));
    EXPECT_TRUE(timeline.isOverTracks(500, 392));
    EXPECT_FALSE(timeline.isOverTracks(500, 393));
    EXPECT_TRUE(timeline.isOverHeaderOrRuler(151, 300));
    EXPECT_TRUE(timeline.isOverHeaderOrRuler(500, 125.9f));
    EXPECT_FALSE(timeline.isOverHeaderOrRuler(500, 126));

    // The document changed since that frame: the rows' old tracks are gone
    // and never read; the rows match the new tracks by place, or nothing.
    document.live = edittest::parse("x@100+100 | y@0+10 | z@0+10");
    EXPECT_EQ(timeline.itemAt(document.live, x150, 140)->id, "x");
    document.live = edittest::parse("x@100+100");
    EXPECT_EQ(timeline.itemAt(document.live, x150, 140), nullptr);
    EXPECT_EQ(timeline.trackAt(document.live, 140), nullptr);
}

TEST(TimelineEditPoints, ItemEdgesOnceAndTheCutsInsideAutoCadrellItems) {
    ds::Sequence s = edittest::parse("a@0+10 b@10+10 | cad:c@100+100");
    quor::CadrellItems items;
    auto result = std::make_shared<quor::CadrellResult>();
    result->state = quor::CadrellResult::kReady;
    result->songStart = 2;
    // Cuts at song seconds 3 and 4.5 (frames 125 and 162.5 → 163), and one past the item's end.
    result->clipSongStarts = {2, 3, 4.5, 20};
    items.results["c"] = result;
    const Timeline t;
    EXPECT_EQ(t.editPoints(s, &items), (std::vector<int64_t>{0, 10, 20, 100, 125, 163, 200}));
    result->state = quor::CadrellResult::kTracking;
    EXPECT_EQ(t.editPoints(s, &items), (std::vector<int64_t>{0, 10, 20, 100, 200}));
}

}  // namespace
