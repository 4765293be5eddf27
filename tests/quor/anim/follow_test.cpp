#include "quor/anim/follow.h"

#include <gtest/gtest.h>

#include <functional>

#include "fixtures.h"
#include "quor/anim/describe.h"

namespace {

using namespace animtest;

struct Case {
    const char* name;
    std::vector<ds::Item> items;                  // track T1 before the edit
    KeyPairs opacity;                             // its opacity keys before
    std::function<void(ds::Track&)> edit;
    KeyPairs expected;                            // its opacity keys after
    const char* message;                          // "" for none
};

ds::Item retimed(ds::Item item, double speed) {
    item.clip.speed = speed;
    return item;
}

ds::Item& find(ds::Track& t, const char* id) {
    for (ds::Item& i : t.items)
        if (i.id == id) return i;
    throw std::runtime_error("no item");
}

// Cuts i1 (40 frames from 0) at frame 20 and puts the tail piece i2 at start.
std::function<void(ds::Track&)> cutAt20MovingTheTailTo(int64_t start) {
    return [start](ds::Track& t) {
        ds::Item tail = find(t, "i1");
        tail.id = "i2";
        tail.start = start;
        tail.duration = 20;
        tail.clip.in = 20;
        find(t, "i1").duration = 20;
        t.items.push_back(tail);
    };
}

std::vector<ds::Keyframe> toKeys(const KeyPairs& p) {
    std::vector<ds::Keyframe> out;
    for (auto [f, v] : p) out.push_back({f, v});
    return out;
}

TEST(KeysFollowClips, TableOfEdits) {
    // At 25 fps frame 100 reads 00:00:04:00 and 112 reads 00:00:04:12.
    const Case cases[] = {
        {"a clip moved later takes its keys along",
         {clip("i3", 90, 30)}, {{100, 0.5}},
         [](ds::Track& t) { find(t, "i3").start += 12; },
         {{112, 0.5}},
         "T1's keyframes follow its clips (i3 +12 frame(s)): Opacity 100 -> 112 (00:00:04:00 -> 00:00:04:12)"},
        {"a trimmed head moves nothing",
         {clip("i3", 90, 30)}, {{95, 0.2}, {100, 0.5}},
         [](ds::Track& t) { ds::Item& i = find(t, "i3"); i.start += 10; i.duration -= 10; i.clip.in += 10; },
         {{95, 0.2}, {100, 0.5}}, ""},
        {"a slip moves nothing",
         {clip("i3", 90, 30)}, {{100, 0.5}},
         [](ds::Track& t) { find(t, "i3").clip.in += 7; },
         {{100, 0.5}}, ""},
        {"a title lengthened at its tail moves nothing",
         {ofKind(ds::ItemKind::title, "i4", 90, 30)}, {{100, 0.5}},
         [](ds::Track& t) { find(t, "i4").duration += 20; },
         {{100, 0.5}}, ""},
        {"a title moved whole moves its keys",
         {ofKind(ds::ItemKind::title, "i4", 90, 30)}, {{100, 0.5}},
         [](ds::Track& t) { find(t, "i4").start -= 5; },
         {{95, 0.5}}, "T1's keyframes follow its clips (i4 -5 frame(s)): Opacity 100 -> 95 (00:00:04:00 -> 00:00:03:20)"},
        {"a clip at 200 % moved whole moves its keys by the same frames",
         {retimed(clip("i5", 90, 30), 2)}, {{100, 0.5}},
         [](ds::Track& t) { find(t, "i5").start += 8; },
         {{108, 0.5}}, "T1's keyframes follow its clips (i5 +8 frame(s)): Opacity 100 -> 108 (00:00:04:00 -> 00:00:04:08)"},
        {"a clip at 200 % trimmed moves nothing",
         {retimed(clip("i5", 90, 30), 2)}, {{100, 0.5}},
         [](ds::Track& t) { ds::Item& i = find(t, "i5"); i.start += 4; i.duration -= 4; i.clip.in += 8; },
         {{100, 0.5}}, ""},
        {"two clips moved together take their own keys",
         {clip("i1", 0, 20), clip("i2", 50, 20)}, {{10, 0.3}, {55, 0.7}},
         [](ds::Track& t) { find(t, "i2").start = 100; find(t, "i1").start = 50; },
         {{60, 0.3}, {105, 0.7}}, nullptr},
        {"a moved clip lands on another's keys",
         {clip("i1", 0, 20), clip("i2", 50, 20)}, {{10, 0.3}, {55, 0.7}},
         [](ds::Track& t) { find(t, "i1").start = 50; t.items.erase(t.items.begin() + 1); },
         {{60, 0.3}},
         "T1's keyframes follow its clips (i1 +50 frame(s)): Opacity 10 -> 60 (00:00:00:10 -> 00:00:02:10); under "
         "their new places, let go: Opacity 55 (00:00:02:05)"},
        {"a cut-off tail moved away takes the keys over it",
         {clip("i1", 0, 40)}, {{5, 0.1}, {30, 0.9}},
         cutAt20MovingTheTailTo(120),
         {{5, 0.1}, {130, 0.9}},
         "T1's keyframes follow its clips (i2 +100 frame(s)): Opacity 30 -> 130 (00:00:01:05 -> 00:00:05:05)"},
        {"a cut without a move changes nothing",
         {clip("i1", 0, 40)}, {{5, 0.1}, {30, 0.9}},
         cutAt20MovingTheTailTo(20),
         {{5, 0.1}, {30, 0.9}}, ""},
        {"keys landing on one frame leave one, the later in the list",
         {clip("i1", 0, 10), clip("i2", 20, 10)}, {{3, 0.1}, {28, 0.9}},
         [](ds::Track& t) { find(t, "i1").start = 20; find(t, "i2").start = 15; },
         {{23, 0.9}}, nullptr},
    };
    for (const Case& c : cases) {
        ds::Sequence s = sequenceOf({c.items});
        s.tracks[0].keyframes["opacity"] = toKeys(c.opacity);
        quor::edit::ItemPlaces before = quor::edit::placesOf(s);
        c.edit(s.tracks[0]);
        std::vector<std::string> messages = quor::keysFollowClips(s, before);
        EXPECT_EQ(pairs(s.tracks[0].keyframes["opacity"]), c.expected) << c.name;
        if (!c.message) continue;
        if (*c.message == 0) {
            EXPECT_TRUE(messages.empty()) << c.name;
        } else {
            ASSERT_EQ(messages.size(), 1u) << c.name;
            EXPECT_EQ(messages[0], c.message) << c.name;
        }
    }
}

TEST(KeysFollowClips, OnlyTracksWhoseClipsMovedSpeak) {
    ds::Sequence s = sequenceOf({{clip("i1", 0, 20)}, {clip("i2", 0, 20)}});
    s.tracks[0].keyframes["pan"] = keys({{5, 0.5}});
    ds::NativeEffect blur = blurEffect("fx1");
    blur.keyframes["radius"] = keys({{5, 20}});
    s.tracks[1].nativeEffects.push_back(blur);
    EXPECT_TRUE(quor::hasTrackKeys(s));
    quor::edit::ItemPlaces before = quor::edit::placesOf(s);
    s.tracks[1].items[0].start = 30;
    std::vector<std::string> messages = quor::keysFollowClips(s, before);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "T1's keyframes follow its clips (i2 +30 frame(s)): fx1.radius 5 -> 35 "
                           "(00:00:00:05 -> 00:00:01:10)");
    EXPECT_EQ(pairs(s.tracks[0].keyframes["pan"]), (KeyPairs{{5, 0.5}}));

    s.tracks[0].keyframes.clear();
    s.tracks[1].nativeEffects.clear();
    EXPECT_FALSE(quor::hasTrackKeys(s));
}

}  // namespace
