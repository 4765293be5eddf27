#include <gtest/gtest.h>

#include "layers_fixture.h"

namespace quor::test {
namespace {

CompositeSpan made(std::int64_t start, std::int64_t end, const std::string& file) {
    CompositeSpan s;
    s.start = start;
    s.end = end;
    s.state = 1;
    s.madeFile = file;
    return s;
}

struct CompositeSpans : ::testing::Test {
    KnownMedia media;
    CadrellItems items;
    Compositor compositor{media.services()};
    CompositeSpanMap spans;
    ds::Sequence timeline = timelineOf({trackOf("t2", {clipItem("i2", 0, 200)}), trackOf("t1", {clipItem("i1", 0, 200)})});

    void SetUp() override {
        media.video("/media/a.mov");
        media.video("/r/made.mov");
        compositor.compositeStatus = &spans;
    }
    std::vector<Layer> frame(std::int64_t f, bool viewer = true) {
        return compositor.compositeFrame(timeline, "/p", items, f, viewer, !viewer, true);
    }
};

TEST_F(CompositeSpans, MadeMasterSpanSplitsTheRange) {
    spans["master"] = {made(40, 60, "/r/made.mov")};
    const auto layers = compositor.segments(timeline, "/p", items, 0, 99);
    EXPECT_EQ(keysOf(layers), (std::vector<std::string>{"i1", "i2", "composite#master#40#/r/made.mov", "i1", "i2"}));
    const Layer& c = layers[2];
    EXPECT_DOUBLE_EQ(c.timelineStart, 40.0 / 25);
    EXPECT_DOUBLE_EQ(c.mediaDuration, 20.0 / 25);
    EXPECT_EQ(c.frameRef, (FrameRef{c.source, 0, 25, 0, 0}));
    EXPECT_EQ(c.renderState, 2);

    // A movie the pool does not know yet leaves the span live.
    spans["master"] = {made(40, 60, "/r/not-yet.mov")};
    for (const Layer& l : compositor.segments(timeline, "/p", items, 0, 99)) EXPECT_EQ(l.key.rfind("composite#", 0), std::string::npos);
}

TEST_F(CompositeSpans, MadeMasterSpanReplacesTheFrameAndStripsTheMastersEffects) {
    std::string error;
    ASSERT_TRUE(ds::Json::parse(R"({"exposureEv": 1})", timeline.master.grade, error));
    timeline.master.opacity = 0.5;
    spans["master"] = {made(40, 60, "/r/made.mov")};
    const auto layers = frame(50);
    ASSERT_EQ(layers.size(), 1u);
    EXPECT_EQ(layers[0].frameRef.value, 10);
    ASSERT_TRUE(compositor.masterLookNow);
    EXPECT_FLOAT_EQ(compositor.masterLookNow->opacity, 0.5f);
    EXPECT_TRUE(compositor.masterLookNow->grade.isNeutral());

    // The render of the master composite itself never reads its own spans.
    compositor.renderKey = "master";
    EXPECT_EQ(frame(50, false).size(), 2u);
}

TEST_F(CompositeSpans, ShowEffectsOffKeepsTheViewerLiveButNotAnExport) {
    spans["master"] = {made(40, 60, "/r/made.mov")};
    compositor.showEffects = false;
    EXPECT_EQ(keysOf(frame(50)), (std::vector<std::string>{"i1", "i2"}));
    EXPECT_EQ(keysOf(frame(50, false)), (std::vector<std::string>{"composite#master#40#/r/made.mov"}));
}

TEST_F(CompositeSpans, PendingSpansViewersFrameShowsOnlyAtThatFrame) {
    CompositeSpan pending;
    pending.start = 100;
    pending.end = 200;
    pending.viewerFile = "/r/made.mov";
    pending.viewerFrame = 120;
    pending.progress = 0.25;
    spans["master"] = {pending};

    EXPECT_EQ(keysOf(frame(120)), (std::vector<std::string>{"composite#master#120#/r/made.mov"}));
    EXPECT_TRUE(compositor.viewerFrameUsed);

    EXPECT_EQ(keysOf(frame(121)), (std::vector<std::string>{"i1", "i2"}));
    EXPECT_FALSE(compositor.viewerFrameUsed);
    EXPECT_TRUE(compositor.spanPending);
    EXPECT_DOUBLE_EQ(compositor.spanProgress, 0.25);
    EXPECT_EQ(compositor.pendingNames, "the timeline");

    // An export draws the frame live and leaves the viewer's status alone.
    EXPECT_EQ(keysOf(frame(120, false)), (std::vector<std::string>{"i1", "i2"}));
    EXPECT_TRUE(compositor.spanPending);
}

TEST_F(CompositeSpans, MadeTrackCompositeReplacesOnlyItsTrack) {
    spans["t2"] = {made(40, 60, "/r/made.mov")};
    EXPECT_EQ(keysOf(frame(50)), (std::vector<std::string>{"i1", "composite#T2#40#/r/made.mov"}));
    // Over 30..70 the track's clip still has live frames outside the span.
    EXPECT_EQ(keysOf(compositor.segments(timeline, "/p", items, 30, 70)),
              (std::vector<std::string>{"i1", "i2", "composite#T2#40#/r/made.mov"}));
}

TEST_F(CompositeSpans, PendingTrackSpansViewersFrameReplacesThatTrackOnly) {
    CompositeSpan pending;
    pending.start = 0;
    pending.end = 100;
    pending.viewerFile = "/r/made.mov";
    pending.viewerFrame = 30;
    spans["t1"] = {pending};
    EXPECT_EQ(keysOf(frame(30)), (std::vector<std::string>{"composite#T1#30#/r/made.mov", "i2"}));
    EXPECT_EQ(compositor.pendingNames, "T1");
}

struct Transitions : CompositeSpans {
    std::map<std::string, TransitionRender> renders;

    // A transition region over the cut at 50 between i1 and i2 on t1.
    void useTransition(const std::string& word) {
        ds::Item region;
        region.id = "x";
        region.kind = ds::ItemKind::fxregion;
        region.start = 45;
        region.duration = 10;
        region.fx.transition = word;
        timeline = timelineOf({trackOf("tx", {region}), trackOf("t1", {clipItem("i1", 0, 50), clipItem("i2", 50, 50)})});
    }
};

TEST_F(Transitions, ExportMixesLiveWhatTheViewerShowsRendered) {
    useTransition("dissolve");
    media.video("/r/x.mov");
    renders["x/t1"] = TransitionRender{"/r/x.mov", 45, 55, 1920, 1080};
    compositor.transitionRenders = &renders;

    const auto shown = frame(50);
    ASSERT_EQ(keysOf(shown), (std::vector<std::string>{"transition#x#t1"}));
    EXPECT_EQ(shown[0].badge, "TRANSITION RENDERED");
    EXPECT_EQ(shown[0].frameRef.value, 5);

    const auto exported = frame(50, false);
    ASSERT_EQ(keysOf(exported), (std::vector<std::string>{"i1", "i2"}));
    EXPECT_FLOAT_EQ(exported[1].opacity, 0.55f);  // the incoming clip fades in
}

TEST_F(Transitions, DipToBlackAddsABlackLayerAtTheDipsAmount) {
    useTransition("dip");
    const auto layers = frame(50);
    // Past the middle only the incoming clip shows, under the black.
    ASSERT_EQ(keysOf(layers), (std::vector<std::string>{"i2", "colour#x#t1"}));
    EXPECT_TRUE(layers[1].solid);
    EXPECT_FLOAT_EQ(layers[1].solidColour[0], 0);
    EXPECT_NEAR(layers[1].opacity, 0.9, 1e-6);

    // A made composite over the dip already holds it.
    spans["t1"] = {made(40, 60, "/r/made.mov")};
    EXPECT_EQ(keysOf(frame(50)), (std::vector<std::string>{"composite#T1#40#/r/made.mov"}));
}

}  // namespace
}  // namespace quor::test
