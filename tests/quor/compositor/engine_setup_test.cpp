// The frame engine's set-up per viewer frame: reader per clip segment,
// decode sizes, notes, and the pictures kept at a stop and at a cut.
#include <gtest/gtest.h>

#include "layers_fixture.h"
#include "picture_fakes.h"

namespace quor::test {
namespace {

struct EngineSetup : ::testing::Test {
    KnownMedia media;
    CadrellItems items;
    EngineLog engineLog;
    double clock = 100;
    std::vector<int> deleted;
    Compositor compositor{servicesWithEngine()};

    CompositorServices servicesWithEngine() {
        CompositorServices s = media.services();
        s.makeEngine = fakeEngine(engineLog);
        s.now = [this] { return clock; };
        return s;
    }
    void SetUp() override {
        media.video("/media/a.mov");
        media.video("/media/b.mov");
        compositor.pictures.deleteImage = [this](int image) { deleted.push_back(image); };
    }
    void sync(const ds::Sequence& s, double t, bool playing, std::int32_t width = 1000) {
        compositor.syncEngine(s, "/project", items, t, playing, width);
    }
};

TEST(EngineSide, FollowsTheViewerAtPreviewQualityWithinBounds) {
    struct Case {
        std::int32_t largest, fallback;
        float quality;
        std::int32_t side;
    };
    const Case cases[] = {
        {1000, 0, 0.5f, 500}, {500, 0, 0.5f, 320}, {5000, 0, 1.0f, 3840},
        {0, 1280, 1.0f, 1280},  // nothing shown yet: the default width
        {-4, 800, 0.25f, 320},
    };
    for (const Case& c : cases)
        EXPECT_EQ(engineSide(c.largest, c.fallback, c.quality), c.side) << c.largest << " at " << c.quality;
}

TEST_F(EngineSetup, PlayingOpensOneReaderPerClipAtThePlayhead) {
    ds::Item second = clipItem("i2", 50, 50, "/media/b.mov");
    second.clip.in = 25;  // one second into its media
    const ds::Sequence s = timelineOf({trackOf("t1", {clipItem("i1", 0, 50), second})});
    compositor.previewQuality = 0.5f;
    compositor.largestDecodeWidth = 1000;
    const auto since = dravkit::logCount();
    sync(s, 1.0, true);
    ASSERT_EQ(engineLog.made.size(), 1u);
    EXPECT_EQ(engineLog.made[0].maxSide, 500);
    EXPECT_DOUBLE_EQ(engineLog.made[0].budgetMb, 256);
    EXPECT_EQ(logLinesWith(since, "frames 500 px at most (Preview Quality: 50 % of the viewer's)"), 1u);
    // Frames 25 to 100 reach both clips.
    ASSERT_EQ(engineLog.clips.size(), 2u);
    const EngineCall& a = engineLog.clips[0];
    EXPECT_EQ(a.path, "/media/a.mov");
    EXPECT_NEAR(a.seekStart, 1.0 - 0.04, 1e-9);  // one frame before the playhead's media time
    const EngineCall& b = engineLog.clips[1];
    EXPECT_EQ(b.path, "/media/b.mov");
    EXPECT_NEAR(b.mediaIn, 1.0, 1e-9);
    EXPECT_NEAR(b.seekStart, 1.0, 1e-9);  // its start: the playhead is before it
    EXPECT_NE(a.id, b.id);

    // The next frame keeps them.
    sync(s, 1.04, true);
    EXPECT_EQ(engineLog.clips.size(), 2u);
    EXPECT_EQ(compositor.segmentReaders.size(), 2u);
}

TEST_F(EngineSetup, ReversedAndHeldClipsNeverGoToTheEngineAndAreNotedOnce) {
    ds::Item back = clipItem("r", 0, 50);
    back.clip.reverse = true;
    ds::Item hold = clipItem("h", 0, 50, "/media/b.mov");
    hold.clip.speed = 0;
    const ds::Sequence s = timelineOf({trackOf("t2", {back}), trackOf("t1", {hold})});
    const auto since = dravkit::logCount();
    for (double t : {0.0, 0.04, 0.08}) sync(s, t, true);
    EXPECT_TRUE(engineLog.clips.empty());
    EXPECT_EQ(logLinesWith(since, "played backward: its exact pictures as they decode (no frame engine)"), 1u);
    EXPECT_EQ(logLinesWith(since, "a hold: its one picture"), 1u);
}

TEST_F(EngineSetup, FastClipsAreNotedWithTheirRisk) {
    struct Case {
        double speed;
        bool fast;
    };
    for (const Case c : {Case{2.0, true}, Case{1.5, false}}) {
        ds::Item item = clipItem("f" + std::to_string(c.speed), 0, 50);
        item.clip.speed = c.speed;
        const auto since = dravkit::logCount();
        sync(timelineOf({trackOf("t1", {item})}), 0, true);
        EXPECT_EQ(logLinesWith(since, "the frame engine at"), 1u) << c.speed;
        EXPECT_EQ(logLinesWith(since, "; fast: every frame decoded"), c.fast ? 1u : 0u) << c.speed;
        ASSERT_FALSE(engineLog.clips.empty());
        EXPECT_DOUBLE_EQ(engineLog.clips.back().speed, c.speed);
    }
}

TEST_F(EngineSetup, OnlyTheFirst48LayersGetReaders) {
    std::vector<ds::Track> tracks;
    for (int i = 0; i < 49; ++i) tracks.push_back(trackOf("t" + std::to_string(i), {clipItem("c" + std::to_string(i), 0, 50)}));
    sync(timelineOf(std::move(tracks)), 0, true);
    EXPECT_EQ(engineLog.clips.size(), 48u);
}

TEST_F(EngineSetup, StopKeepsEachTracksLastPictureAndPlayingAgainDropsIt) {
    const ds::Sequence s = timelineOf({trackOf("t1", {clipItem("i1", 0, 50)})});
    sync(s, 0, true);
    FakeReader* reader = engineLog.readers.at("/media/a.mov");
    reader->imageNow = 7;
    reader->w = 640;
    reader->h = 360;
    compositor.trackLastClip["T1"] = "i1";
    compositor.trackLastLayer["T1"].key = "i1";
    sync(s, 0.5, false);
    ASSERT_EQ(compositor.heldAfterStop.count("T1"), 1u);
    EXPECT_EQ(compositor.heldAfterStop["T1"].image, 7);
    EXPECT_EQ(compositor.heldAfterStop["T1"].layer.key, "i1");
    EXPECT_TRUE(compositor.segmentReaders.empty());
    EXPECT_TRUE(compositor.trackLastClip.empty());
    EXPECT_TRUE(deleted.empty());

    sync(s, 0.5, true);
    EXPECT_TRUE(compositor.heldAfterStop.empty());
    EXPECT_EQ(deleted, std::vector<int>{7});
}

TEST_F(EngineSetup, AReaderLeavingDuringPlaybackLeavesItsPictureAtTheCut) {
    ds::Sequence s = timelineOf({trackOf("t1", {clipItem("i1", 0, 50), clipItem("i2", 50, 50, "/media/b.mov")})});
    sync(s, 0, true);
    engineLog.readers.at("/media/a.mov")->imageNow = 9;
    compositor.trackLastClip["T1"] = "i1";
    compositor.trackLastLayer["T1"].key = "i1";
    sync(s, 3.9, true);  // i1 has left the window
    EXPECT_EQ(compositor.segmentReaders.count("i1"), 0u);
    ASSERT_EQ(compositor.heldAtCut.count("T1"), 1u);
    EXPECT_EQ(compositor.heldAtCut["T1"].image, 9);

    // Stopping lets the cut's picture go; clearing the caches keeps ids.
    sync(s, 3.9, false);
    EXPECT_TRUE(compositor.heldAtCut.empty());
    EXPECT_EQ(deleted, std::vector<int>{9});
    const auto ids = compositor.readerIds;
    compositor.clearCaches();
    EXPECT_EQ(compositor.readerIds, ids);
}

TEST_F(EngineSetup, ReadersReadyWhenEveryMovingLayerIsReadyOrFailed) {
    const ds::Sequence s = timelineOf({trackOf("t2", {clipItem("i2", 0, 50, "/media/b.mov")}), trackOf("t1", {clipItem("i1", 0, 50)})});
    sync(s, 0, true);
    const auto layers = compositor.compositeFrame(s, "/project", items, 0, true, false, true);
    EXPECT_FALSE(compositor.allReadersReady(layers));
    engineLog.readers.at("/media/a.mov")->ready = true;
    EXPECT_FALSE(compositor.allReadersReady(layers));
    engineLog.readers.at("/media/b.mov")->stateNow = 3;
    EXPECT_TRUE(compositor.allReadersReady(layers));
}

TEST_F(EngineSetup, BeginFrameHandsTheWidestDecodeOn) {
    compositor.largestDecode = 1400;
    compositor.beginFrame();
    EXPECT_EQ(compositor.largestDecodeWidth, 1400);
    EXPECT_EQ(compositor.largestDecode, 0);
    compositor.beginFrame();  // a frame with no moving picture keeps the last width
    EXPECT_EQ(compositor.largestDecodeWidth, 1400);
}

}  // namespace
}  // namespace quor::test
