// The tracks' vertical zoom.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "panel_fixture.h"

namespace {

using paneltest::Panel;

TEST_F(Panel, HeightScaleIsClampedAndSnapsToOne) {
    use("a@0+10");
    drawPanel();
    struct Case {
        double factor, scale;
    } cases[] = {{1.004, 1}, {0.996, 1}, {1.006, 1.006}, {0.2, 0.5}, {10, 4}, {2, 2},
                 {std::numeric_limits<double>::quiet_NaN(), 1}, {std::numeric_limits<double>::infinity(), 1}};
    for (const Case& c : cases) {
        timeline.setTrackHeightScale(document.live, c.factor, 0);
        EXPECT_EQ(timeline.trackHeightScale, c.scale) << c.factor;
    }
}

TEST_F(Panel, RowHeightsFollowTheScaleButNotBelowTwentyFour) {
    use("a@0+10 | b@0+10 | c@0+10 | d@0+10");
    document.live.tracks[1].height = 30;
    document.live.tracks[2].height = 20;
    document.live.tracks[3].height = 58;  // stored as the default
    drawPanel();
    const auto heights = [&] {
        std::vector<float> h;
        for (const auto& track : document.live.tracks) h.push_back(timeline.trackRowHeight(track));
        return h;
    };
    EXPECT_EQ(heights(), (std::vector<float>{58, 30, 20, 58}));
    timeline.setTrackHeightScale(document.live, 0.5, 0);
    EXPECT_EQ(heights(), (std::vector<float>{29, 24, 20, 29}));
    timeline.setTrackHeightScale(document.live, 2, 0);
    EXPECT_EQ(heights(), (std::vector<float>{116, 60, 40, 116}));
    EXPECT_EQ(timeline.describe(document.live),
              "x2.00: T4 116 pt, T3 60 pt, T2 40 pt, T1 116 pt; the tracks 340 pt high, 262 shown, scrolled 0");
    timeline.setTrackHeightScale(document.live, 1.003, 0);
    EXPECT_EQ(heights(), (std::vector<float>{58, 30, 20, 58}));
    const dravkit::sequence::Sequence none;
    EXPECT_EQ(timeline.describe(none), "x1.00: no track; the tracks 0 pt high, 262 shown, scrolled 0");
}

TEST_F(Panel, TheRowUnderTheAnchorStaysPut) {
    use("a@0+10 | b@0+10 | c@0+10 | d@0+10 | e@0+10 | f@0+10");
    drawPanel();  // rows from 130, 60 apart; 262 points shown of 360
    timeline.scrollY = 50;
    drawPanel();
    const float anchor = 250;
    const float before = anchor + timeline.scrollY - timeline.rowsTop;  // content under the anchor
    const float fraction = before / timeline.contentHeight(document.live);
    timeline.setTrackHeightScale(document.live, 1.5, anchor);
    EXPECT_NEAR((anchor + timeline.scrollY - timeline.rowsTop) / timeline.contentHeight(document.live), fraction, 1e-6);
    drawPanel();
    EXPECT_NEAR((anchor + timeline.scrollY - timeline.rowsTop) / timeline.contentHeight(document.live), fraction, 1e-6);

    // Anchored outside the rows: the top keeps its place in proportion,
    // and the scroll never passes the content's end plus 8 points.
    timeline.setTrackHeightScale(document.live, 0.5, 10);
    EXPECT_FLOAT_EQ(timeline.scrollY, 0);  // 6 rows of 31: everything fits
    timeline.scrollY = 300;
    timeline.setTrackHeightScale(document.live, 4, 10);
    EXPECT_LE(timeline.scrollY, timeline.contentHeight(document.live) - timeline.rowsHeight + 8);
}

}  // namespace
