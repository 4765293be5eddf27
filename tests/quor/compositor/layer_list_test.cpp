#include <gtest/gtest.h>

#include <cmath>

#include "layers_fixture.h"

namespace quor::test {
namespace {

struct LayerList : ::testing::Test {
    KnownMedia media;
    CadrellItems items;
    Compositor compositor{media.services()};

    void SetUp() override { media.video("/media/a.mov"); }

    std::vector<Layer> viewerFrame(const ds::Sequence& s, std::int64_t frame) {
        return compositor.compositeFrame(s, "/project", items, frame, true, false, true);
    }
    std::vector<Layer> exportFrame(const ds::Sequence& s, std::int64_t frame) {
        return compositor.compositeFrame(s, "/project", items, frame, false, true, true);
    }
};

TEST_F(LayerList, BottomTrackFirstAndItemsWithoutPictureGiveNothing) {
    struct Case {
        const char* what;
        void (*change)(ds::Sequence&);
    };
    const Case cases[] = {
        {"nothing more", [](ds::Sequence&) {}},
        {"a disabled item", [](ds::Sequence& s) { s.tracks[0].items.push_back(clipItem("off", 0, 50)); s.tracks[0].items.back().enabled = false; }},
        {"a disabled track", [](ds::Sequence& s) {
             s.tracks.insert(s.tracks.begin(), trackOf("t9", {clipItem("i9", 0, 50)}));
             s.tracks.front().enabled = false;
         }},
        {"a clip without picture", [](ds::Sequence& s) { s.tracks[0].items.push_back(clipItem("snd", 0, 50)); s.tracks[0].items.back().clip.picture = false; }},
        {"a subtitle", [](ds::Sequence& s) { s.tracks[0].items.push_back(clipItem("sub", 0, 50)); s.tracks[0].items.back().kind = ds::ItemKind::subtitle; }},
        {"media never probed", [](ds::Sequence& s) { s.tracks[0].items.push_back(clipItem("np", 0, 50, "/media/unknown.mov")); }},
    };
    for (const Case& c : cases) {
        ds::Sequence s = timelineOf({trackOf("t2", {clipItem("i2", 0, 50)}), trackOf("t1", {clipItem("i1", 0, 50)})});
        c.change(s);
        const auto layers = viewerFrame(s, 10);
        EXPECT_EQ(keysOf(layers), (std::vector<std::string>{"i1", "i2"})) << c.what;
        ASSERT_EQ(layers.size(), 2u);
        EXPECT_EQ(layers[0].trackKey, "T1");
        EXPECT_EQ(layers[0].label, "T1 i1");
    }
}

TEST_F(LayerList, RetimedClipTakesItsFilesOwnFrame) {
    // A 29.97 fps file on a 25 fps timeline.
    media.video("/media/ntsc.mov", 1001, 30000);
    ds::Item normal = clipItem("i1", 0, 100, "/media/ntsc.mov");
    ds::Item slow = normal;
    slow.clip.speed = 0.5;

    auto at = [&](const ds::Item& item) { return viewerFrame(timelineOf({trackOf("t1", {item})}), 10).at(0); };
    const Layer n = at(normal);
    EXPECT_EQ(n.frameRef.value, 10);  // the timeline's grid: 10 x 1 over 25
    EXPECT_EQ(n.frameRef.timescale, 25);
    EXPECT_TRUE(n.speedText.empty());

    const Layer h = at(slow);
    // Frame 10 at 50 % shows media frame 5 (0.2 s): the file's frame 5 of 1001/30000.
    EXPECT_EQ(h.frameRef.timescale, 30000);
    EXPECT_EQ(h.frameRef.value, 5 * 1001);
    EXPECT_NE(h.speedText.find("its file's frame 5"), std::string::npos) << h.speedText;
    EXPECT_DOUBLE_EQ(h.speed, 0.5);
}

TEST_F(LayerList, RangeOverOneClipGivesOneSegment) {
    const ds::Sequence s = timelineOf({trackOf("t1", {clipItem("i1", 100, 10)})});
    const auto layers = compositor.segments(s, "/project", items, 0, 1000);
    ASSERT_EQ(layers.size(), 1u);
    EXPECT_DOUBLE_EQ(layers[0].timelineStart, 4.0);
    EXPECT_DOUBLE_EQ(layers[0].mediaDuration, 0.4);
    EXPECT_DOUBLE_EQ(layers[0].mediaStart, 0.0);
}

TEST_F(LayerList, ReversedClipStartsAtItsLastFramesMedia) {
    ds::Item item = clipItem("i1", 0, 10);
    item.clip.in = 19;  // plays media 19 down to 10
    item.clip.reverse = true;
    const auto layers = compositor.segments(timelineOf({trackOf("t1", {item})}), "/project", items, 0, 9);
    ASSERT_EQ(layers.size(), 1u);
    EXPECT_TRUE(layers[0].reversed);
    EXPECT_LT(layers[0].mediaStart, 19.0 / 25);
    EXPECT_GT(layers[0].mediaDuration, 0);
}

TEST_F(LayerList, MissingMediaGivesTheRedPlaceholderOfflineFirst) {
    struct Case {
        bool offline, denied;
        const char* key;
        bool deniedFlag;
    };
    const Case cases[] = {{true, false, "i1#offline", false}, {false, true, "i1#denied", true}, {true, true, "i1#offline", false}};
    const ds::Sequence s = timelineOf({trackOf("t1", {clipItem("i1", 0, 50, "/gone/x.mov")})});
    for (const Case& c : cases) {
        compositor.offlineMedia.clear();
        compositor.deniedMedia.clear();
        if (c.offline) compositor.offlineMedia.insert("/gone/x.mov");
        if (c.denied) compositor.deniedMedia.insert("/gone/x.mov");
        const auto layers = viewerFrame(s, 5);
        ASSERT_EQ(layers.size(), 1u) << c.key;
        const Layer& l = layers[0];
        EXPECT_EQ(l.key, c.key);
        EXPECT_TRUE(l.solid && l.placeholder);
        EXPECT_EQ(l.denied, c.deniedFlag);
        EXPECT_EQ(l.mediaName, "x.mov");
        EXPECT_FLOAT_EQ(l.solidColour[0], 92.0f / 255);
        // A range asks for media to decode: a placeholder has none.
        EXPECT_TRUE(compositor.segments(s, "/project", items, 0, 20).empty()) << c.key;
    }
}

TEST_F(LayerList, ShowEffectsOffKeepsTheViewerFromPassesAndRenders) {
    int passesAsked = 0;
    compositor.services.nativeFxPasses = [&](FxPassList& passes, const std::vector<ds::NativeEffect>& effects,
                                             const FxValueFn&, std::int32_t, const FxContext&) {
        ++passesAsked;
        passes.resize(passes.size() + effects.size());
    };
    ds::Item item = clipItem("i1", 0, 50);
    item.clip.nativeEffects.push_back(ds::NativeEffect{"u1", "blur.soft", true, {}, {}});
    std::string error;
    ASSERT_TRUE(ds::Json::parse(R"([{"plugin": "com.example.glow", "enabled": true}])", item.clip.effects, error));
    const ds::Sequence s = timelineOf({trackOf("t1", {item})});

    compositor.showEffects = false;
    Layer viewer = viewerFrame(s, 5).at(0);
    EXPECT_TRUE(viewer.fxPasses.empty());
    EXPECT_EQ(viewer.renderState, 0);
    EXPECT_EQ(passesAsked, 0);

    Layer exported = exportFrame(s, 5).at(0);
    EXPECT_EQ(exported.fxPasses.size(), 1u);
    EXPECT_EQ(exported.renderState, 1);  // shown without its plug-ins until rendered
    EXPECT_GT(exported.fxWidth, 0);
}

TEST_F(LayerList, HdrStillsKeepTheTimelinesColourWithoutInputTransform) {
    quor::StillInfo facts;
    facts.width = 4000;
    facts.height = 3000;
    media.known["/media/pq.heic"] = media.pool.addRemoved("/media/pq.heic", false, {}, facts);
    compositor.services.isHdrStill = [](const cadrell::MediaSource& s) { return s.path == "/media/pq.heic"; };
    ds::Sequence s = timelineOf({trackOf("t1", {clipItem("i1", 0, 50, "/media/pq.heic")})});
    struct Case {
        const char* working;
        bool hdr;
    };
    for (const Case& c : {Case{"", false}, Case{"dwg", true}}) {
        s.workingSpace = c.working;
        const Layer l = viewerFrame(s, 5).at(0);
        EXPECT_TRUE(l.still);
        EXPECT_EQ(l.width, 4000);
        EXPECT_EQ(l.frameRef, (FrameRef{l.source, 0, 0, 0, 0}));
        EXPECT_EQ(l.hdrStill, c.hdr) << c.working;
        if (c.hdr) {
            EXPECT_EQ(l.stillColour.working, l.colour.working);
        }
    }
}

TEST_F(LayerList, OddClipTextsAndRatesNeverFail) {
    ds::Item item = clipItem("i1", 0, 50);
    item.clip.blend = "glow";
    item.clip.fit = "stretchy";
    ds::Sequence s = timelineOf({trackOf("t1", {item})});
    s.rate = ds::Rate{30, 0};
    const auto layers = viewerFrame(s, 50 - 1);
    ASSERT_EQ(layers.size(), 1u);
    EXPECT_EQ(layers[0].blend, 0);
    EXPECT_EQ(layers[0].fitMode, 0);
    EXPECT_DOUBLE_EQ(compositor.frameTime, 49.0 / 25);
}

}  // namespace
}  // namespace quor::test
