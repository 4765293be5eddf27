// The panel's frame: its layout, the rows of the live sequence or of a
// draft, its description, and the picture it draws.
#include <gtest/gtest.h>

#include "panel_fixture.h"
#include "quor/cadrell/cadrell_items.h"
#include "tests/picture_check.h"

namespace {

namespace ds = dravkit::sequence;
using paneltest::Panel;

TEST_F(Panel, LayoutAndItsDescription) {
    use("a@0+1000 | b@0+10");
    drawPanel();
    EXPECT_EQ(timeline.lanesX, 152);
    EXPECT_EQ(timeline.lanesWidth, 1000);
    EXPECT_EQ(timeline.rowsTop, 130);
    EXPECT_EQ(timeline.rowsHeight, 262);
    EXPECT_EQ(timeline.tracksArea, (dravkit::ui::Rect{152, 126, 1010, 274}));
    ASSERT_EQ(timeline.rows.size(), 2u);
    EXPECT_EQ(timeline.rows[1].track, &document.live.tracks[1]);
    EXPECT_EQ(timeline.describeLayout(document.live),
              "lanes x 152-1152, ruler y 100-126; T2 y 130-188, T1 y 190-248; every header's row at its middle: label "
              "x 10-36, enable x 62-80, solo x 86-104, mute x 106-124, lock x 130-148 (a track with sounds: enable x "
              "63-81, solo x 83-101, mute x 103-121, lock x 123-141, its meter x 143-149); the scroll strip y 392-400; "
              "1.2500 frames per point from frame 0.0");
    EXPECT_TRUE(timeline.isAboveRows(129.9f));
    EXPECT_FALSE(timeline.isAboveRows(130));  // the first row's top is not above
}

TEST_F(Panel, NarrowPanelKeepsAOnePointTimeArea) {
    use("a@0+100");
    drawPanel({0, 0, 160, 200});
    EXPECT_EQ(timeline.lanesWidth, 1);
    EXPECT_DOUBLE_EQ(timeline.framesPerPoint, 250);  // the fit waits for a wider layout
    EXPECT_TRUE(timeline.fitPending);
    EXPECT_EQ(timeline.rows.size(), 1u);
    drawPanel({0, 0, 412, 200});
    EXPECT_DOUBLE_EQ(timeline.framesPerPoint, 1);
    EXPECT_FALSE(timeline.fitPending);
}

TEST_F(Panel, DraftIsShownAndTheLiveSequenceAfterIt) {
    use("a@0+100 | b@0+100");
    timeline.draft = document.live;
    timeline.draft->tracks[0].height = 100;
    timeline.draft->tracks.push_back(timeline.draft->tracks[1]);
    drawPanel();
    EXPECT_EQ(timeline.shownSequence, &*timeline.draft);
    ASSERT_EQ(timeline.rows.size(), 3u);
    EXPECT_EQ(timeline.rows[1].y, 232);
    timeline.draft.reset();
    drawPanel();
    EXPECT_EQ(timeline.shownSequence, &document.live);
    ASSERT_EQ(timeline.rows.size(), 2u);
    EXPECT_EQ(timeline.rows[1].y, 190);
}

TEST_F(Panel, ScrollIsKeptWithinTheContent) {
    use("a@0+10 | b@0+10 | c@0+10 | d@0+10 | e@0+10 | f@0+10");
    timeline.scrollY = 1000;
    drawPanel();
    EXPECT_EQ(timeline.scrollY, 360 - 262 + 8);
    EXPECT_EQ(timeline.rows[0].y, 130 - 106);
    timeline.scrollY = -5;
    drawPanel();
    EXPECT_EQ(timeline.scrollY, 0);
}

TEST_F(Panel, AutoCadrellClipSelectionFollowsTheItem) {
    use("cad:k@0+100 x@200+10");
    quor::CadrellItems items;
    auto result = std::make_shared<quor::CadrellResult>();
    result->state = quor::CadrellResult::kReady;
    result->clipSongStarts = {0, 1, 2};
    items.results["k"] = result;
    frame.cadrellItems = &items;
    timeline.setSelection({"k"}, "k");
    timeline.selectCadrellClips("k", 2, {});
    timeline.cadrellClipsChanged = false;
    drawPanel();
    EXPECT_EQ(timeline.cadrellClipItem, "k");  // clip 2 of 3
    EXPECT_FALSE(timeline.cadrellClipsChanged);
    result->clipSongStarts.pop_back();  // a new cut with two clips
    drawPanel();
    EXPECT_TRUE(timeline.cadrellClipItem.empty());
    EXPECT_TRUE(timeline.cadrellClipsChanged);

    timeline.selectCadrellClips("k", 0, {});
    timeline.setSelection({"x"}, "x");  // the item is no longer selected
    drawPanel();
    EXPECT_TRUE(timeline.cadrellClipItem.empty());
}

// Several tracks (one off, one with a stored height), markers, In and Out
// marks and a gesture's draft with a taller row, drawn on the GPU.
TEST(TimelinePanelPicture, MatchesTheReference) {
    constexpr int kW = 800, kH = 260;
    quor::Document document;
    document.live = edittest::parse("a@0+250 | b@50+100 | c@0+50 | d@0+10");
    document.live.tracks[1].enabled = false;
    document.live.tracks[2].height = 40;
    ds::Marker marker;
    marker.frame = 120;
    marker.duration = 60;
    document.live.markers.push_back(marker);
    marker.frame = 400;
    marker.duration = 0;
    document.live.markers.push_back(marker);
    quor::Timeline timeline;
    timeline.draft = document.live;
    timeline.draft->tracks[0].height = 80;
    quor::ToolSettings tools;
    int64_t playhead = 100;
    const std::vector<uint8_t> px = picturetest::drawnOffscreen(kW, kH, [&](NVGcontext* vg) {
        paneltest::PaintFrame paint(vg, document, tools, playhead);
        paint.frame.markIn = 25;
        paint.frame.markOut = 200;
        timeline.draw(paint.frame, {0, 10, float(kW), float(kH - 10)});
    });
    ASSERT_FALSE(px.empty());
    if (picturetest::writeReferenceInstead(px, kW, kH, "timeline/panel.png")) GTEST_SKIP() << "wrote";
    picturetest::expectMatchesReference(px, kW, kH, "timeline/panel.png");
}

}  // namespace
