#include <gtest/gtest.h>

#include "../app/app_test_support.h"
#include "../edit/notation.h"
#include "quor/document/document.h"
#include "quor/timeline/cut_points.h"
#include "quor/timeline/timeline.h"
#include "quor/timeline/timeline_frame.h"

namespace {

namespace ds = dravkit::sequence;

std::string cutOf(const std::string& notation, int64_t frame) {
    const ds::Sequence s = edittest::parse(notation);
    std::string left = "x", right = "x";
    int64_t cut = -1;
    if (!quor::nearestCutPoint(s, frame, left, right, cut)) return "none";
    return left + "|" + right + "@" + std::to_string(cut);
}

TEST(NearestCutPoint, LowestPictureTrackThatTakesPartInEditing) {
    struct Case {
        const char* notation;
        int64_t frame;
        const char* expected;
    } cases[] = {
        {"a@0+10 b@10+10", 12, "a|b@10"},
        {"a@0+10 b@10+10", 15, "a|b@10"},      // between 10 and 20: the earlier cut
        {"a@0+10 b@20+10", 12, "a|@10"},       // a gap after the cut
        {"a@0+10 b@10+10", 1, "|a@0"},         // the first item's start
        {"v@0+50 | snd:s@0+10 sub:u@10+10", 9, "|v@0"},  // sound and subtitles below: the picture track
        {"v@0+50 | locked w@0+30", 28, "v|@50"},         // the bottom track locked
        {"v@0+50 | nofollow w@0+30", 28, "v|@50"},       // nor does a track out of auto-select
        {"snd:a@0+40 | sub:b@0+30", 28, "b|@30"},        // no picture anywhere: the lowest track
        {"locked a@0+10", 5, "none"},
        {"", 5, "none"},
    };
    for (const Case& c : cases) EXPECT_EQ(cutOf(c.notation, c.frame), c.expected) << c.notation << " @" << c.frame;
}

TEST(TimelineView, FramesAndXBothWays) {
    quor::Timeline t;
    t.viewStart = 1234.5;
    t.framesPerPoint = 0.37;
    t.lanesX = 212;
    for (double f : {0.0, 1234.5, 2000.0, 98765.0}) EXPECT_NEAR(t.frameAtX(t.xOfFrame(f)), f, 1e-2) << f;
    EXPECT_FLOAT_EQ(t.xOfFrame(1234.5), 212);
}

TEST(TimelineView, OwnerSpans) {
    quor::Timeline t;
    t.viewStart = 100;
    t.framesPerPoint = 2;
    t.lanesWidth = 500;  // the lanes end at frame 1100
    ds::Sequence s = edittest::parse("a@10+20 b@50+5 | ");
    auto spans = t.ownerSpans(s, 1, "t1");
    ASSERT_EQ(spans.size(), 2u);
    EXPECT_EQ(spans[1].first, 50);
    EXPECT_EQ(spans[1].end, 55);
    EXPECT_EQ(spans[1].itemId, "b");
    EXPECT_TRUE(t.ownerSpans(s, 1, "t2").empty());  // a track without items
    EXPECT_TRUE(t.ownerSpans(s, 0, "gone").empty());
    EXPECT_TRUE(t.ownerSpans(s, 3, "").empty());
    EXPECT_EQ(quor::Timeline::spanAt(spans, 54.9)->itemId, "b");
    EXPECT_EQ(quor::Timeline::spanAt(spans, 55), nullptr);  // the visible end is not inside

    const ds::Sequence empty;
    const auto master = t.ownerSpans(empty, 2, "");
    ASSERT_EQ(master.size(), 1u);
    EXPECT_EQ(master[0].end, 1);
    EXPECT_DOUBLE_EQ(master[0].visibleEnd, 1100);
}

struct SnapFixture : ::testing::Test {
    quor::Document document;
    quor::Timeline timeline;
    quor::ToolSettings tools;
    quor::TimelineFrame frame;
    int64_t playhead = 0;

    void SetUp() override {
        document.live = edittest::parse("a@100+50 b@200+50");
        timeline.framesPerPoint = 1;
        timeline.lanesWidth = 800;
        frame.document = &document;
        frame.tools = &tools;
        frame.playhead = &playhead;
        frame.scripted = true;
    }
    bool snapTo(std::vector<int64_t> candidates, int64_t& delta) {
        return timeline.snapTo(frame, candidates, {}, false, delta, candidates.empty() ? 0 : candidates[0], false, 0);
    }
};

TEST_F(SnapFixture, MagnetOffSnapsNothing) {
    tools.magnet = false;
    int64_t delta = 99;
    EXPECT_FALSE(snapTo({101}, delta));
    EXPECT_EQ(delta, 0);
    EXPECT_FALSE(timeline.snapMark);
}

TEST_F(SnapFixture, NearestEdgeSnapsAndTheMagnetLineSaysWhich) {
    apptest::LogTap magnet("magnet");
    int64_t delta = 0;
    // An item dragged with its edges at 103 and 153: both 3 from a's edges; the start is met first.
    ASSERT_TRUE(snapTo({103, 153}, delta));
    EXPECT_EQ(delta, -3);
    ASSERT_TRUE(timeline.snapMark);
    EXPECT_EQ(timeline.snapMark->name, "the start of a");
    ASSERT_TRUE(snapTo({196, 246}, delta));
    ASSERT_TRUE(snapTo({195, 248}, delta));  // the end is nearer now
    EXPECT_EQ(delta, 2);
    ASSERT_TRUE(snapTo({194, 248}, delta));  // the same target again: no new line
    EXPECT_FALSE(snapTo({400}, delta));      // out of reach: the next approach logs again
    ASSERT_TRUE(snapTo({254}, delta));       // a single candidate: no "(its ...)"
    EXPECT_EQ(magnet.lines(), (std::vector<std::string>{
                                "to the start of a (0:04.000) from 0:04.120 (its start)",
                                "to the start of b (0:08.000) from 0:07.840 (its start)",
                                "to the end of b (0:10.000) from 0:09.920 (its end)",
                                "to the end of b (0:10.000) from 0:10.160",
                            }));
}

TEST_F(SnapFixture, RateWithoutDenominatorLogsAtTwentyFive) {
    document.live.rate = ds::Rate{30, 0};
    apptest::LogTap magnet("magnet");
    int64_t delta = 0;
    ASSERT_TRUE(snapTo({101}, delta));
    ASSERT_EQ(magnet.lines().size(), 1u);
    EXPECT_EQ(magnet.lines()[0], "to the start of a (0:04.000) from 0:04.040");
}

}  // namespace
