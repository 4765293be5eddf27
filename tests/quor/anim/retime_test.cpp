#include "quor/document/retime_sequence.h"

#include <gtest/gtest.h>

#include <cmath>

#include "fixtures.h"

namespace {

using namespace animtest;

struct Place {
    int64_t start, duration;
    bool operator==(const Place&) const = default;
};

std::string numbered(char letter, int n) {
    std::string id(1, letter);
    id += std::to_string(n);
    return id;
}

ds::Marker mark(int64_t frame, int64_t duration) {
    ds::Marker m;
    m.frame = frame;
    m.duration = duration;
    return m;
}

std::vector<Place> placesOn(const ds::Track& t) {
    std::vector<Place> out;
    for (const ds::Item& i : t.items) out.push_back({i.start, i.duration});
    return out;
}

TEST(Retime, PlacementOfItems) {
    struct Case {
        const char* name;
        ds::Rate from, to;
        std::vector<Place> before, after;
    } cases[] = {
        {"25 to 50 doubles", {25, 1}, {50, 1}, {{10, 5}}, {{20, 10}}},
        {"30 to 24", {30, 1}, {24, 1}, {{0, 5}, {5, 1}}, {{0, 4}, {4, 1}}},
        {"ratio 0.4 keeps items apart and a frame long", {25, 1}, {10, 1}, {{0, 1}, {1, 1}}, {{0, 1}, {1, 1}}},
        {"the same rate mends overlaps and empty items", {25, 1}, {25, 1}, {{0, 10}, {5, 10}, {20, 0}},
         {{0, 10}, {10, 5}, {20, 1}}},
        {"a denominator below 1 counts as 25", {30, 0}, {50, -1}, {{4, 2}}, {{4, 2}}},
        {"to 29.97", {25, 1}, {30000, 1001}, {{100, 25}}, {{120, 30}}},
    };
    for (const Case& c : cases) {
        std::vector<ds::Item> items;
        int n = 0;
        for (const Place& p : c.before) items.push_back(clip(numbered('i', ++n), p.start, p.duration));
        ds::Sequence s = sequenceOf({items}, c.from);
        quor::retimeSequence(s, c.to);
        EXPECT_EQ(placesOn(s.tracks[0]), c.after) << c.name;
        EXPECT_EQ(s.rate.num, c.to.num) << c.name;
        EXPECT_EQ(s.rate.den, c.to.den) << c.name;
    }
}

TEST(Retime, ClipFramesKeysAndFades) {
    ds::Sequence s = sequenceOf({{clip("i1", 10, 5, 3)}});
    ds::Item& i = s.tracks[0].items[0];
    i.clip.keyframes[1] = keys({{0, 1}, {1, 2}, {2, 3}});
    i.clip.fadeIn = 4;
    i.clip.fadeOut = 40;  // longer than the item after the change
    i.markers.push_back(mark(2, 100));
    ds::NativeEffect blur = blurEffect("fx1");
    blur.keyframes["radius"] = keys({{3, 1}});
    i.clip.nativeEffects.push_back(blur);
    s.tracks[0].keyframes["pan"] = keys({{7, 0.5}});
    s.master.keyframes["volumeDb"] = keys({{11, -3}});
    s.markers.push_back(mark(8, 1));
    s.startTimecode = 90000;
    s.state = ds::Json::makeObject();
    s.state.set("playhead", ds::Json::makeNumber(12.5));
    quor::retimeSequence(s, {50, 1});

    EXPECT_EQ(i.clip.in, 6);
    EXPECT_EQ(pairs(i.clip.keyframes[1]), (KeyPairs{{0, 1}, {2, 2}, {4, 3}}));
    EXPECT_EQ(i.clip.fadeIn, 8);
    EXPECT_EQ(i.clip.fadeOut, 10);
    EXPECT_EQ(i.markers[0].frame, 4);
    EXPECT_EQ(i.markers[0].duration, 200);  // not clamped
    EXPECT_EQ(pairs(i.clip.nativeEffects[0].keyframes["radius"]), (KeyPairs{{6, 1}}));
    EXPECT_EQ(pairs(s.tracks[0].keyframes["pan"]), (KeyPairs{{14, 0.5}}));
    EXPECT_EQ(pairs(s.master.keyframes["volumeDb"]), (KeyPairs{{22, -3}}));
    EXPECT_EQ(s.markers[0].frame, 16);
    EXPECT_EQ(s.startTimecode, 180000);
    EXPECT_EQ(s.state.find("playhead")->compact(), "26");  // 12.5 reads 13

    // 50 to 25: keys at 1 and 2 land on 1; the later one's value stays.
    std::vector<ds::Keyframe> k = keys({{1, 0.2}, {2, 0.4}});
    quor::retimeKeys(k, 0.5);
    EXPECT_EQ(pairs(k), (KeyPairs{{1, 0.4}}));
}

TEST(Retime, PlayheadsThatAreNoNumbersStay) {
    ds::Sequence s = sequenceOf({{}});
    s.state = ds::Json::makeObject();
    s.state.set("playhead", ds::Json::makeString("12"));
    quor::retimeSequence(s, {50, 1});
    EXPECT_EQ(s.state.compact(), R"({"playhead":"12"})");
    s.state = ds::Json::makeArray();
    quor::retimeSequence(s, {25, 1});
    EXPECT_EQ(s.state.compact(), "[]");
    s.state = ds::Json::makeObject();
    s.state.set("playhead", ds::Json::makeNumber(12.5));
    quor::retimeSequence(s, {25, 1});
    EXPECT_EQ(s.state.compact(), R"({"playhead":13})");
}

TEST(Retime, EffectKeysHeldAsJson) {
    struct Case {
        const char* before;
        double ratio;
        const char* after;
    } cases[] = {
        {R"([{"keys":{"g":[[10,0.5],[11,0.7],true]}}])", 0.5, R"([{"keys":{"g":[[5,0.5],[6,0.7],true]}}])"},
        {R"([{"keys":{"g":[[1,0.2],[2,0.4]]}}])", 0.5, R"([{"keys":{"g":[[1,0.4]]}}])"},
        {R"([{"keys":{"g":[["a",1],[3,1,2]],"h":7},"id":"a1"},5])", 2,
         R"([{"keys":{"g":[["a",1],[3,1,2]],"h":7},"id":"a1"},5])"},
        {R"({"keys":{"g":[[1,1]]}})", 2, R"({"keys":{"g":[[1,1]]}})"},
    };
    for (const Case& c : cases) {
        ds::Json j;
        std::string why;
        ASSERT_TRUE(ds::Json::parse(c.before, j, why)) << why;
        quor::retimeEffectKeys(j, c.ratio);
        EXPECT_EQ(j.compact(), c.after) << c.before;
    }
}

TEST(Retime, TitlesKeepTheirComposition) {
    ds::Item title = ofKind(ds::ItemKind::title, "i1", 100, 20);
    title.clip.in = 10;
    title.clip.tail = 2;
    std::string why;
    ASSERT_TRUE(ds::Json::parse(R"({"opacity":[[0,0],[4,1]]})", title.title.keyframes, why));
    ASSERT_TRUE(ds::Json::parse(R"({"easing":{"opacity":{"0":"in","4":"out","x":"keep"},"n":3}})", title.title.params,
                                why));
    ds::Sequence s = sequenceOf({{title}});
    quor::retimeSequence(s, {50, 1});
    const ds::Item& t = s.tracks[0].items[0];
    EXPECT_EQ(t.start, 200);
    EXPECT_EQ(t.duration, 40);
    EXPECT_EQ(t.clip.in, 20);
    EXPECT_EQ(t.clip.tail, 4);
    EXPECT_EQ(t.title.keyframes.compact(), R"({"opacity":[[0,0],[8,1]]})");
    EXPECT_EQ(t.title.params.compact(), R"({"easing":{"opacity":{"0":"in","8":"out","x":"keep"},"n":3}})");

    // Without keyframe channels the easing entries stay as they are.
    ds::Item bare = ofKind(ds::ItemKind::title, "i2", 0, 10);
    ASSERT_TRUE(ds::Json::parse(R"({"easing":{"a":{"4":"in"}}})", bare.title.params, why));
    bare.title.keyframes = ds::Json::makeObject();
    ds::Sequence b = sequenceOf({{bare}});
    quor::retimeSequence(b, {50, 1});
    EXPECT_EQ(b.tracks[0].items[0].title.params.compact(), R"({"easing":{"a":{"4":"in"}}})");

    // A composition that begins after its item cannot give a negative in-point.
    ds::Item late = ofKind(ds::ItemKind::lottie, "i3", 10, 3);
    late.clip.in = -5;
    late.clip.tail = -1;
    ds::Sequence l = sequenceOf({{late}});
    quor::retimeSequence(l, {50, 1});
    EXPECT_EQ(l.tracks[0].items[0].start, 20);
    EXPECT_EQ(l.tracks[0].items[0].clip.in, 0);
    EXPECT_EQ(l.tracks[0].items[0].clip.tail, 0);
}

// 25 -> 29.97 -> 24 -> 25: every item is kept, in order, at least a frame
// long and without overlaps, within a frame of its place in seconds.
TEST(Retime, RoundTripThroughRatesLosesNoItem) {
    std::vector<ds::Item> a, b;
    int64_t at = 0;
    for (int n = 0; n < 200; ++n) {
        int64_t len = 1 + (n * 7) % 23;
        a.push_back(clip(numbered('a', n), at, len));
        at += len;
        b.push_back(clip(numbered('b', n), n * 31, 1 + n % 3));
    }
    ds::Sequence s = sequenceOf({a, b});
    const ds::Sequence original = s;
    for (ds::Rate r : {ds::Rate{30000, 1001}, ds::Rate{24, 1}, ds::Rate{25, 1}}) {
        double before = static_cast<double>(s.rate.num) / static_cast<double>(s.rate.den);
        std::vector<std::vector<Place>> old;
        for (const ds::Track& t : s.tracks) old.push_back(placesOn(t));
        quor::retimeSequence(s, r);
        double after = static_cast<double>(r.num) / static_cast<double>(r.den);
        for (size_t ti = 0; ti < s.tracks.size(); ++ti) {
            const auto& items = s.tracks[ti].items;
            ASSERT_EQ(items.size(), original.tracks[ti].items.size());
            int64_t end = INT64_MIN;
            for (size_t k = 0; k < items.size(); ++k) {
                EXPECT_EQ(items[k].id, original.tracks[ti].items[k].id);
                EXPECT_GE(items[k].duration, 1);
                EXPECT_GE(items[k].start, end);
                end = items[k].start + items[k].duration;
                double was = static_cast<double>(old[ti][k].start) / before;
                EXPECT_LE(std::fabs(static_cast<double>(items[k].start) / after - was), 1.0 / after + 1e-9);
            }
        }
    }
}

}  // namespace
