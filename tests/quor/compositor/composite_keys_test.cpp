// The keys that name composite spans: the mixing step, and which changes of
// an item or a track reach a key.

#include <gtest/gtest.h>

#include <functional>

#include "dravkit/sequence/records.h"
#include "quor/compositor/composite_keys.h"
#include "quor/document/document.h"

namespace quor {
namespace {

namespace ds = dravkit::sequence;

ds::Json jsonOf(const char* text) {
    ds::Json value;
    std::string error;
    EXPECT_TRUE(ds::Json::parse(text, value, error)) << error;
    return value;
}

ds::Item clipItem() {
    ds::Item item;
    item.id = "i1";
    item.start = 10;
    item.duration = 50;
    item.name = "Shot";
    item.clip.source.path = "/media/a.mov";
    item.clip.effects = jsonOf(R"([{"plugin": "com.example.glow", "params": {"amount": 0.5}}])");
    return item;
}

TEST(CompositeKeys, MixingStepFromTheSeed) {
    EXPECT_EQ(keyText(keyHash(kCompositeKeySeed, "")), "44bd24d473ccebb4");
    EXPECT_EQ(keyText(keyHash(kCompositeKeySeed, "abc")), "bc583eba50b47d66");
    // The closing round keeps "ab" + "c" apart from "a" + "bc".
    EXPECT_NE(keyHash(keyHash(kCompositeKeySeed, "ab"), "c"), keyHash(keyHash(kCompositeKeySeed, "a"), "bc"));
    EXPECT_EQ(keyText(0x1a), "000000000000001a");
}

TEST(CompositeKeys, ItemKeyFollowsOnlyWhatShows) {
    struct Case {
        const char* change;
        std::function<void(ds::Item&)> edit;
        bool changesKey;
    };
    const Case cases[] = {
        {"rename", [](ds::Item& i) { i.name = "Other"; }, false},
        {"label colour", [](ds::Item& i) { i.color = "red"; }, false},
        {"sound gain", [](ds::Item& i) { i.clip.gainDb = -6; }, false},
        {"pan", [](ds::Item& i) { i.clip.pan = 0.5; }, false},
        {"fades", [](ds::Item& i) { i.clip.fadeIn = i.clip.fadeOut = 5; }, false},
        {"audio effects", [](ds::Item& i) { i.clip.audioEffects = jsonOf(R"([{"plugin": "eq"}])"); }, false},
        {"gain keys", [](ds::Item& i) { i.clip.keyframes[0] = {{0, -3}, {10, 0}}; }, false},
        {"in-point", [](ds::Item& i) { i.clip.in = 12; }, true},
        {"speed", [](ds::Item& i) { i.clip.speed = 2; }, true},
        {"opacity", [](ds::Item& i) { i.clip.opacity = 0.5; }, true},
        {"move", [](ds::Item& i) { i.start = 11; }, true},
        {"plug-in value",
         [](ds::Item& i) {
             i.clip.effects = jsonOf(R"([{"plugin": "com.example.glow", "params": {"amount": 0.6}}])");
         },
         true},
    };
    Document document;
    const std::uint64_t before = compositeItemKey(clipItem(), "/projects/p.cqp", document);
    for (const Case& c : cases) {
        ds::Item item = clipItem();
        c.edit(item);
        EXPECT_EQ(compositeItemKey(item, "/projects/p.cqp", document) != before, c.changesKey) << c.change;
    }
}

TEST(CompositeKeys, TrackLookKeyLeavesSoundAndNamesOut) {
    struct Case {
        const char* change;
        std::function<void(ds::Track&)> edit;
        bool changesKey;
    };
    const Case cases[] = {
        {"rename", [](ds::Track& t) { t.name = "B-roll"; }, false},
        {"lock, mute, solo", [](ds::Track& t) { t.locked = t.mute = t.solo = true; }, false},
        {"volume, pan, height", [](ds::Track& t) { t.volumeDb = -3, t.pan = 0.2, t.height = 90; }, false},
        {"volume keys", [](ds::Track& t) { t.keyframes["volumeDb"] = {{0, -3}}; }, false},
        {"items", [](ds::Track& t) { t.items.push_back(clipItem()); }, false},
        {"switched off", [](ds::Track& t) { t.enabled = false; }, true},
        {"opacity", [](ds::Track& t) { t.opacity = 0.5; }, true},
        {"blend", [](ds::Track& t) { t.blend = "screen"; }, true},
        {"grade", [](ds::Track& t) { t.grade = jsonOf(R"({"exposure": 1})"); }, true},
    };
    ds::Track base;
    base.id = "t2";
    const std::uint64_t before = trackLookKey("/projects/p.cqp", base);
    for (const Case& c : cases) {
        ds::Track track = base;
        c.edit(track);
        EXPECT_EQ(trackLookKey("/projects/p.cqp", track) != before, c.changesKey) << c.change;
    }
}

TEST(CompositeKeys, CompoundClipFollowsItsNestedTimeline) {
    ds::Project project;
    project.timelines.push_back({"tl1", ds::Sequence{}});
    ds::Sequence inner;
    inner.tracks.resize(1);
    inner.tracks[0].id = "t1";
    inner.tracks[0].items.push_back(clipItem());
    project.timelines.push_back({"tl2", inner});
    project.open = "tl1";
    Document document;
    document.load(std::move(project));

    ds::Item compound = clipItem();
    compound.clip.source = {};
    compound.clip.timeline = "tl2";
    const std::uint64_t before = compositeItemKey(compound, "", document);
    EXPECT_EQ(compositeItemKey(compound, "", document), before);
    document.sequenceById("tl2")->tracks[0].items[0].clip.in = 7;
    ++document.revision;
    EXPECT_NE(compositeItemKey(compound, "", document), before);
}

TEST(CompositeKeys, SharedAnimationTextKeyedByContent) {
    auto text = std::make_shared<const std::string>(R"({"layers": []})");
    EXPECT_EQ(sharedTextKey(nullptr), 0u);
    EXPECT_EQ(sharedTextKey(text), keyHash(kCompositeKeySeed, *text));
    EXPECT_EQ(sharedTextKey(text), sharedTextKey(text));

    ds::Item a;
    a.kind = ds::ItemKind::lottie;
    a.lottie.animation = text;
    ds::Item b = a;
    Document document;
    EXPECT_EQ(compositeItemKey(a, "", document), compositeItemKey(b, "", document));
    b.lottie.animation = std::make_shared<const std::string>(R"({"layers": [1]})");
    EXPECT_NE(compositeItemKey(a, "", document), compositeItemKey(b, "", document));
    // A text freed and another made at the same address is hashed afresh.
    text.reset();
    a.lottie.animation.reset();
    auto again = std::make_shared<const std::string>("other");
    EXPECT_EQ(sharedTextKey(again), keyHash(kCompositeKeySeed, "other"));
}

}  // namespace
}  // namespace quor
