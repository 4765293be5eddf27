// Scripted point names over a panel laid out by its own frame.
#include <gtest/gtest.h>

#include "panel_fixture.h"
#include "quor/automation/named_points.h"
#include "quor/timeline/automation_lanes.h"

namespace {

using paneltest::Panel;

TEST_F(Panel, PointNamesLandWhereTheFrameLaidTheRowsOut) {
    use("a@0+2000 | b@0+2000");
    document.live.rate = {25, 1};
    drawPanel();
    ASSERT_EQ(timeline.rows.size(), 2u);
    quor::PointSources sources;
    sources.sequence = &document.live;
    sources.timeline = &timeline;
    const quor::Timeline::Row& t1 = timeline.rows[1];
    const quor::Timeline::Row& t2 = timeline.rows[0];
    struct Case {
        const char* name;
        float x, y;
    } cases[] = {
        {"T1@31s", timeline.xOfFrame(775.25), t1.y + t1.height / 2},
        {"T2@775f^0.25", timeline.xOfFrame(775.25), t2.y + t2.height / 4},
        {"ruler@0s", timeline.xOfFrame(0.25), 100 + 13},
        {"header:T1", timeline.lanesX - quor::Timeline::kHeaderWidth / 2, t1.y + t1.height / 2},
    };
    for (const Case& c : cases) {
        float x = -1, y = -1;
        std::string reason;
        ASSERT_TRUE(quor::resolvePointName(c.name, sources, x, y, reason)) << c.name << ": " << reason;
        EXPECT_FLOAT_EQ(x, c.x) << c.name;
        EXPECT_FLOAT_EQ(y, c.y) << c.name;
    }

    // Once the view shows the first four seconds, 31 s is off the lanes.
    timeline.showFrames(0, 100);
    drawPanel();
    float x = 0, y = 0;
    std::string reason;
    EXPECT_FALSE(quor::resolvePointName("T1@31s", sources, x, y, reason));
    EXPECT_EQ(reason, "no track T1 shown at that time");
    // A track added since the frame is not read through the old rows.
    document.live.tracks.push_back(document.live.tracks[0]);
    EXPECT_FALSE(quor::resolvePointName("T1@1s", sources, x, y, reason));
}

TEST_F(Panel, KeyframeAndLaneNamesLandInTheAutomationLanes) {
    use("a@0+2000 | b@0+2000");
    document.live.rate = {25, 1};
    document.live.tracks[1].keyframes["opacity"] = {{800, 0.5}, {900, 0.2}};
    drawPanel();
    ASSERT_EQ(timeline.lanes.size(), 1u);
    const quor::Timeline::LaneRow& lane = timeline.lanes[0];
    quor::PointSources sources;
    sources.sequence = &document.live;
    sources.timeline = &timeline;
    float x = -1, y = -1;
    std::string reason;
    ASSERT_TRUE(quor::resolvePointName("keyframe:T1:opacity:1", sources, x, y, reason)) << reason;
    EXPECT_FLOAT_EQ(x, timeline.xOfFrame(800));
    EXPECT_NEAR(y, timeline.laneLineY(document.live, lane.owner, lane.channel, 800), 0.5);
    ASSERT_TRUE(quor::resolvePointName("auto:T1:opacity@36s^1", sources, x, y, reason)) << reason;
    EXPECT_FLOAT_EQ(x, timeline.xOfFrame(900.25));
    EXPECT_NEAR(y, lane.y + quor::kLaneInset, 0.5);
    EXPECT_FALSE(quor::resolvePointName("keyframe:T1:opacity:3", sources, x, y, reason));
    EXPECT_EQ(reason, "keyframe 3 of T1's opacity not shown in its Automation lane");
    EXPECT_FALSE(quor::resolvePointName("auto:T2:opacity@36s", sources, x, y, reason));
    EXPECT_EQ(reason, "T2's opacity has no Automation lane shown at 36s");
    EXPECT_FALSE(quor::resolvePointName("auto:T9:opacity@36s", sources, x, y, reason));
    EXPECT_EQ(reason, "no clip, track or master T9 (i5, T2, master)");
}

}  // namespace
