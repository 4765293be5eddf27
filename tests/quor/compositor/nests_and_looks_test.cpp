#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "layers_fixture.h"
#include "quor/compositor/bus_look.h"

namespace quor::test {
namespace {

ds::Item compound(const std::string& id, const std::string& timelineId, std::int64_t start = 0,
                  std::int64_t duration = 100) {
    ds::Item item = clipItem(id, start, duration, "");
    item.clip.timeline = timelineId;
    return item;
}

struct Nests : ::testing::Test {
    KnownMedia media;
    CadrellItems items;
    Compositor compositor{media.services()};
    std::map<std::string, ds::Sequence> timelines;

    void SetUp() override {
        media.video("/media/a.mov");
        compositor.timelineById = [this](const std::string& id) -> const ds::Sequence* {
            auto it = timelines.find(id);
            return it == timelines.end() ? nullptr : &it->second;
        };
    }
    std::vector<Layer> frame(const ds::Sequence& s, std::int64_t f) {
        return compositor.compositeFrame(s, "/p", items, f, true, false, true);
    }
};

TEST_F(Nests, NestedLayersCarryTheNestsIdsInTheirKeys) {
    timelines["inner"] = timelineOf({trackOf("n1", {clipItem("i9", 0, 100)})});
    timelines["middle"] = timelineOf({trackOf("m1", {compound("i7", "inner")})});
    const ds::Sequence top = timelineOf({trackOf("t1", {compound("i3", "middle")})});
    const auto layers = frame(top, 10);
    ASSERT_EQ(layers.size(), 1u);
    EXPECT_EQ(layers[0].key, "i3>i7>i9");
    EXPECT_EQ(layers[0].trackKey, "i3>i7>T1");
    ASSERT_TRUE(layers[0].nest);
    EXPECT_EQ(layers[0].nest->id, "i3>i7");
    ASSERT_TRUE(layers[0].nest->parent);
    EXPECT_EQ(layers[0].nest->parent->id, "i3");
}

TEST_F(Nests, ACompoundClipInItselfStopsAtDepthEight) {
    timelines["self"] = timelineOf({trackOf("s2", {compound("c1", "self")}), trackOf("s1", {clipItem("i1", 0, 100)})});
    const auto layers = frame(timelines["self"], 10);
    // Its own clip at the top and in each of eight nests.
    ASSERT_EQ(layers.size(), 9u);
    std::size_t deepest = 0;
    for (const Layer& l : layers) deepest = std::max(deepest, std::size_t(std::count(l.key.begin(), l.key.end(), '>')));
    EXPECT_EQ(deepest, 8u);
}

TEST_F(Nests, MissingNestedTimelineOrOddRateGivesNothingOrAFrameWithoutError) {
    const ds::Sequence top = timelineOf({trackOf("t1", {compound("i3", "nowhere"), clipItem("i1", 100, 10)})});
    EXPECT_TRUE(frame(top, 10).empty());
    // A nested rate whose denominator is 0 reads as 25 fps.
    timelines["odd"] = timelineOf({trackOf("n1", {clipItem("i9", 0, 100)})});
    timelines["odd"].rate = ds::Rate{30, 0};
    EXPECT_EQ(keysOf(frame(timelineOf({trackOf("t1", {compound("i3", "odd")})}), 10)),
              (std::vector<std::string>{"i3>i9"}));
}

TEST_F(Nests, NestedMastersMadeCompositeStandsForTheNest) {
    media.video("/r/nest.mov");
    std::string error;
    timelines["inner"] = timelineOf({trackOf("n1", {clipItem("i9", 0, 100)})});
    ASSERT_TRUE(ds::Json::parse(R"({"exposureEv": 1})", timelines["inner"].master.grade, error));
    CompositeSpanMap spans;
    CompositeSpan span;
    span.start = 0;
    span.end = 100;
    span.state = 1;
    span.madeFile = "/r/nest.mov";
    spans["inner/master"] = {span};
    compositor.compositeStatus = &spans;
    const auto layers = frame(timelineOf({trackOf("t1", {compound("i3", "inner")})}), 10);
    ASSERT_EQ(keysOf(layers), (std::vector<std::string>{"i3>composite#master#0#/r/nest.mov"}));
    // Only a grade was left, and the composite holds it.
    EXPECT_FALSE(layers[0].nest->masterLook);
}

TEST(BusLooks, NeutralTracksAndMastersMakeNone) {
    struct Case {
        const char* what;
        void (*change)(ds::Track&);
        bool look;
        float opacity;
        std::int32_t blend;
    };
    const Case cases[] = {
        {"neutral", [](ds::Track&) {}, false, 1, 0},
        {"\"Normal\" is not the exact word", [](ds::Track& t) { t.blend = "Normal"; }, true, 1, 0},
        {"screen", [](ds::Track& t) { t.blend = "screen"; }, true, 1, 2},
        {"opacity keys all at 1", [](ds::Track& t) { t.keyframes["opacity"] = {{0, 1}, {50, 1}}; }, true, 1, 0},
        {"opacity 0.25", [](ds::Track& t) { t.opacity = 0.25; }, true, 0.25f, 0},
        {"opacity 7 is limited", [](ds::Track& t) { t.opacity = 7; }, true, 1, 0},
        {"an opacity that is no number shows whole", [](ds::Track& t) { t.opacity = std::nan(""); }, true, 1, 0},
    };
    for (const Case& c : cases) {
        ds::Track track = trackOf("t1", {});
        c.change(track);
        const ds::Sequence s = timelineOf({track});
        const BusLookPtr look = trackLookAt(s, s.tracks[0], 10, true);
        ASSERT_EQ(bool(look), c.look) << c.what;
        if (!look) continue;
        EXPECT_FLOAT_EQ(look->opacity, c.opacity) << c.what;
        EXPECT_EQ(look->blend, c.blend) << c.what;
        EXPECT_EQ(look->label, "T1");
    }

    ds::Sequence s;
    EXPECT_FALSE(masterLookAt(s, 0, true));
    s.master.opacity = 1.5;
    const BusLookPtr master = masterLookAt(s, 0, true);
    ASSERT_TRUE(master);
    EXPECT_FLOAT_EQ(master->opacity, 1);
    EXPECT_EQ(master->label, "the master");
}

TEST(BusLooks, NativeEffectsCountOnlyWhenAskedFor) {
    ds::Sequence s = timelineOf({trackOf("t1", {})});
    s.tracks[0].nativeEffects.push_back(ds::NativeEffect{"u1", "snap.zoom", true, {}, {}});
    const NativeFxPassFn passes = [](FxPassList& list, const std::vector<ds::NativeEffect>& effects, const FxValueFn&,
                                     std::int32_t, const FxContext&) { list.resize(list.size() + effects.size()); };
    EXPECT_FALSE(trackLookAt(s, s.tracks[0], 0, false, passes));
    const BusLookPtr look = trackLookAt(s, s.tracks[0], 0, true, passes);
    ASSERT_TRUE(look);
    EXPECT_EQ(look->passes.size(), 1u);

    s.master.nativeEffects = s.tracks[0].nativeEffects;
    s.master.nativeEffects[0].enabled = false;
    EXPECT_FALSE(masterLookAnimated(s));
    s.master.nativeEffects[0].enabled = true;
    EXPECT_TRUE(masterLookAnimated(s));
}

TEST(BusLooks, WithoutEffectsKeepsOnlyWhatIsNotNeutral) {
    auto graded = std::make_shared<BusLook>();
    graded->grade.exposure = 1;
    EXPECT_FALSE(lookWithoutEffects(graded));
    EXPECT_FALSE(lookWithoutEffects(nullptr));

    auto faded = std::make_shared<BusLook>(*graded);
    faded->opacity = 0.5f;
    faded->passes.resize(2);
    const BusLookPtr stripped = lookWithoutEffects(faded);
    ASSERT_TRUE(stripped);
    EXPECT_FLOAT_EQ(stripped->opacity, 0.5f);
    EXPECT_TRUE(stripped->grade.isNeutral());
    EXPECT_TRUE(stripped->passes.empty());
}

TEST(ClipLooks, FitTexts) {
    struct Case {
        const char* fit;
        std::int32_t mode;
    };
    for (const Case& c : {Case{"height", 2}, Case{"width", 1}, Case{"none", 3}, Case{"cover", 0}, Case{"fit", 0},
                          Case{"sideways", 0}}) {
        ds::ClipPart clip;
        clip.fit = c.fit;
        EXPECT_EQ(pictureLookOf(clip).fitMode, c.mode) << c.fit;
    }
}

}  // namespace
}  // namespace quor::test
