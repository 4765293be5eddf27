#include "dravkit/sequence/keyframes.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace dravkit::sequence;

namespace {

Json parsed(std::string_view text) {
    Json value;
    std::string error;
    EXPECT_TRUE(Json::parse(text, value, error)) << error;
    return value;
}

std::vector<Keyframe> threeKeys() { return {{0, 2}, {10, 4}, {20, 6}}; }

std::string keysText(const std::vector<Keyframe>& keys) { return writeKeys(keys).compact(); }

}  // namespace

TEST(Keyframes, ValueAtAFrame) {
    std::vector<Keyframe> ramp{{0, 0}, {10, 100}};
    struct Case {
        double t, value;
    } cases[] = {{5, 50}, {2.5, 25}, {-3, 0}, {0, 0}, {10, 100}, {12, 100}};
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(valueAt(ramp, c.t, -1), c.value) << c.t;
    EXPECT_EQ(valueAt({}, 5, 7), 7);
    EXPECT_EQ(valueAt(threeKeys(), NAN, 7), 2);
    EXPECT_EQ(valueAt({{4, 3}}, -100, 7), 3);
    std::vector<Keyframe> steps{{0, 0}, {10, 1}, {20, 5}};
    EXPECT_DOUBLE_EQ(valueAt(steps, 15, 0), 3);

    AnimChannels channels;
    channels[static_cast<int>(AnimParam::opacity)] = ramp;
    EXPECT_DOUBLE_EQ(valueAt(channels, AnimParam::opacity, 5, 1), 50);
    EXPECT_DOUBLE_EQ(valueAt(channels, AnimParam::scale, 5, 1), 1);
    EXPECT_TRUE(keysOf(KeyframeMap{}, "x").empty());
    EXPECT_STREQ(animParamKey(AnimParam::rotationDeg), "rotationDeg");
    EXPECT_STREQ(animParamName(AnimParam::x), "Position X");
    EXPECT_STREQ(animParamName(static_cast<AnimParam>(9)), "Volume");
}

TEST(Keyframes, ReadingChannels) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"[[10, 1], [5, 0.5], [10, 2]]", "[[5,0.5],[10,2]]"},
        {"[[1.6, 3]]", "[[2,3]]"},
        {"[[2.5, 1]]", "[[3,1]]"},
        {"[[-2.5, 1]]", "[[-3,1]]"},
        {"[[1, \"x\"]]", "[]"},
        {"[[1, 2, 3]]", "[]"},
        {"[1, 2]", "[]"},
        {"[[1, 1e999]]", "[]"},
        {"{}", "[]"},
        {"[[9007199254740993, 0.1]]", "[[9007199254740993,0.1]]"},
    };
    for (const Case& c : cases) EXPECT_EQ(keysText(readKeys(parsed(c.in))), c.out) << c.in;
}

TEST(Keyframes, ItemKeysAndMaps) {
    AnimChannels channels;
    EXPECT_EQ(writeAnimKeys(channels).kind, Json::Null);
    channels[static_cast<int>(AnimParam::opacity)] = {{0, 1}};
    channels[static_cast<int>(AnimParam::gainDb)] = {{3, -6}};
    EXPECT_EQ(writeAnimKeys(channels).compact(), R"({"gainDb":[[3,-6]],"opacity":[[0,1]]})");
    readAnimKeys(parsed(R"({"opacity": [[0, 1]], "rotation": [[0, 5]], "x": 3})"), channels);
    EXPECT_TRUE(channels[static_cast<int>(AnimParam::gainDb)].empty());
    EXPECT_TRUE(channels[static_cast<int>(AnimParam::rotationDeg)].empty());
    EXPECT_EQ(channels[static_cast<int>(AnimParam::opacity)].size(), 1u);

    KeyframeMap map;
    readKeyframeMap(parsed(R"({"volumeDb": [[0, 1]], "pan": [], "b": [[1, 1]], "b": [[2, 2]]})"), map);
    EXPECT_EQ(map.size(), 2u);
    EXPECT_EQ(writeKeyframeMap(map).compact(), R"({"b":[[2,2]],"volumeDb":[[0,1]]})");
    map["b"].clear();
    map["volumeDb"].clear();
    EXPECT_EQ(writeKeyframeMap(map).kind, Json::Null);
}

TEST(Keyframes, OneChannelHoldsKeys) {
    AnimChannels channels;
    readAnimKeys(parsed(R"({"scale": [[0, 1], [10, 2]]})"), channels);
    for (int param = 0; param < 6; ++param) EXPECT_EQ(hasAnimKeys(channels, param), param == 1) << param;
    for (int param = 0; param < 6; ++param) EXPECT_FALSE(hasAnimKeys(AnimChannels{}, param)) << param;
}

TEST(Keyframes, NativeEffects) {
    std::vector<NativeEffect> list;
    readNativeEffects(parsed(R"([
        {"effect": "blur"},
        {"uid": "fx1", "effect": ""},
        3,
        {"uid": "fx2", "effect": "blur.soft", "enabled": "no", "values": {"radius": 0.5, "bad": ["a"], "mix": [1, "b", 2]}},
        {"uid": "fx3", "effect": "glow", "enabled": false, "keyframes": {"amount": [[0, 0.1], [24, 0.4]]}}
    ])"),
                      list);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_TRUE(list[0].enabled);
    EXPECT_EQ(writeNativeEffects(list).compact(),
              R"([{"uid":"fx2","effect":"blur.soft","values":{"mix":[1,2],"radius":[0.5]}},)"
              R"({"uid":"fx3","effect":"glow","enabled":false,"keyframes":{"amount":[[0,0.1],[24,0.4]]}}])");
    EXPECT_EQ(writeNativeEffects({}).kind, Json::Null);

    NativeEffect plain;
    plain.uid = "fx1";
    plain.effect = "e";
    EXPECT_EQ(writeNativeEffects({plain}).compact(), R"([{"uid":"fx1","effect":"e"}])");

    EXPECT_EQ(newEffectUid({}), "fx1");
    NativeEffect third = plain;
    third.uid = "fx3";
    EXPECT_EQ(newEffectUid({plain, third}), "fx2");
}
