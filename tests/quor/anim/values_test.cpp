#include "quor/anim/values.h"

#include <gtest/gtest.h>

#include "fixtures.h"
#include "quor/anim/keys.h"

namespace {

using namespace animtest;
using quor::AnimChannel;
using quor::FxOwner;

const AnimChannel kOpacity{ds::AnimParam::opacity, "", ""};

AnimChannel out(const char* key) { return {ds::AnimParam::gainDb, "out", key}; }

TEST(ValueTexts, EachFamilyHasItsForm) {
    quor::ValueSpec ratio{0, 10, 1, ":1", 1};
    quor::ValueSpec letters{0, 10, 1, "px", 1};
    quor::ValueSpec bare{0, 10, 1, "", 1};
    quor::ValueSpec percent{0, 1, 100, "%", 0};
    struct Case {
        std::string text;
        const char* expected;
    } cases[] = {
        {quor::outputValueText("pan", -0.304), "L 30"},
        {quor::outputValueText("pan", 0.004), "Centre"},
        {quor::outputValueText("pan", 0.005), "R 1"},
        {quor::outputValueText("volumeDb", -6), "-6.0 dB"},
        {quor::outputValueText("opacity", 0.5), "50 %"},
        {quor::animParamValueText(ds::AnimParam::opacity, 0.5), "50.0 %"},
        {quor::animParamValueText(ds::AnimParam::rotationDeg, 45), "45.0\xC2\xB0"},
        {quor::animParamValueText(ds::AnimParam::scale, 1.25), "125.0 %"},
        {quor::animParamValueText(ds::AnimParam::x, -12.5), "-12.5 %"},
        {quor::animParamValueText(ds::AnimParam::gainDb, 3), "3.0 dB"},
        {quor::formatValue(ratio, 2), "2.0:1"},
        {quor::formatValue(letters, 2), "2.0 px"},
        {quor::formatValue(bare, 2), "2.0"},
        {quor::formatValue(percent, 0.5), "50%"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.text, c.expected);
}

class Values : public ::testing::Test {
protected:
    void SetUp() override {
        registerTestEffects();
        seq = sequenceOf({{clip("i1", 10, 100, 40)}});
        seq.tracks[0].nativeEffects.push_back(blurEffect("fx1"));
        seq.tracks[0].items[0].clip.nativeEffects.push_back(blurEffect("fx1"));
        seq.tracks[0].items[0].clip.audioEffects = gainChain("a1");
    }
    ds::Sequence seq;
    FxOwner track{FxOwner::track, "t1"};
    FxOwner item{FxOwner::clip, "i1"};
};

TEST_F(Values, StoredKeysAreRoundedToTheirDisplay) {
    ASSERT_TRUE(quor::setKey(seq, track, out("opacity"), 0, 1.2));
    EXPECT_EQ(quor::channelKeys(seq, track, out("opacity"))[0].value, 1);
    ASSERT_TRUE(quor::setKey(seq, item, kOpacity, 40, 0.12345));
    EXPECT_EQ(quor::channelKeys(seq, item, kOpacity)[0].value, 0.123);
    ASSERT_TRUE(quor::setKey(seq, track, out("volumeDb"), 0, -3.25));
    EXPECT_DOUBLE_EQ(quor::channelKeys(seq, track, out("volumeDb"))[0].value, -3.3);
    // A colour keeps 1/1000 although it shows as 0 to 255; radius steps by 0.1.
    ASSERT_TRUE(quor::setKey(seq, track, {ds::AnimParam::gainDb, "fx1", "tint.r"}, 0, 0.12345));
    EXPECT_DOUBLE_EQ(quor::channelKeys(seq, track, {ds::AnimParam::gainDb, "fx1", "tint.r"})[0].value, 0.123);
    ASSERT_TRUE(quor::setKey(seq, track, {ds::AnimParam::gainDb, "fx1", "radius"}, 0, 250.26));
    EXPECT_DOUBLE_EQ(quor::channelKeys(seq, track, {ds::AnimParam::gainDb, "fx1", "radius"})[0].value, 100);
}

TEST_F(Values, ValuesAtATime) {
    ds::Track& t = seq.tracks[0];
    t.opacity = 1.5;  // out of range: shown as stored while unanimated
    EXPECT_EQ(quor::animValueAt(seq, track, out("opacity"), 3), 1.5);
    t.keyframes["opacity"] = keys({{0, 0.2}, {10, 1.4}});
    EXPECT_EQ(quor::animValueAt(seq, track, out("opacity"), 20), 1);
    EXPECT_DOUBLE_EQ(quor::animValueAt(seq, track, out("opacity"), 5), 0.8);
    EXPECT_EQ(quor::animValueAt(seq, {FxOwner::track, "gone"}, out("opacity"), 5), 0);

    // Clip keys count media frames: timeline 20 is media 50.
    ds::Item& i1 = t.items[0];
    i1.clip.keyframes[5] = keys({{40, 0}, {60, 1}});
    EXPECT_DOUBLE_EQ(quor::animValueAt(seq, item, kOpacity, 20), 0.5);
    i1.clip.nativeEffects[0].keyframes["radius"] = keys({{40, 0}, {60, 200}});
    EXPECT_DOUBLE_EQ(quor::animValueAt(seq, item, {ds::AnimParam::gainDb, "fx1", "radius"}, 25), 100);
    EXPECT_DOUBLE_EQ(quor::animValueAt(seq, item, {ds::AnimParam::gainDb, "a1", "gain"}, 25), -3);
    EXPECT_DOUBLE_EQ(quor::animValueAt(seq, track, {ds::AnimParam::gainDb, "fx1", "centre.y"}, 25), 0.5);

    i1.clip.transform.scale = 3;
    i1.clip.keyframes[1] = keys({{0, 0.5}, {5, 2}});
    EXPECT_EQ(quor::maxScale(i1.clip), 2);
    i1.clip.keyframes[1].clear();
    EXPECT_EQ(quor::maxScale(i1.clip), 3);
}

TEST_F(Values, SpecsAndNeutralValues) {
    struct Case {
        FxOwner owner;
        AnimChannel channel;
        double min, max;
        const char* unit;
        int decimals;
        double neutral;
    } cases[] = {
        {item, {ds::AnimParam::gainDb, "", ""}, -60, 24, "dB", 1, 0},
        {item, {ds::AnimParam::scale, "", ""}, 0.25, 4, "%", 1, 1},
        {item, kOpacity, 0, 1, "%", 1, 1},
        {track, out("volumeDb"), -60, 12, "dB", 1, 0},
        {track, out("pan"), -1, 1, "L/R", 0, 0},
        {track, out("opacity"), 0, 1, "%", 0, 1},
        {track, {ds::AnimParam::gainDb, "fx1", "tint.b"}, 0, 1, "", 0, 1},
        {item, {ds::AnimParam::gainDb, "fx1", "radius"}, 0, 100, "px", 1, 10},
        {item, {ds::AnimParam::gainDb, "a1", "gain"}, -24, 24, "dB", 1, 0},
        {item, {ds::AnimParam::gainDb, "fx9", "radius"}, 0, 1, "%", 0, 0},
    };
    for (const Case& c : cases) {
        quor::ValueSpec s = quor::valueSpecOf(seq, c.owner, c.channel);
        std::string what = quor::channelText(c.channel);
        EXPECT_EQ(s.min, c.min) << what;
        EXPECT_EQ(s.max, c.max) << what;
        EXPECT_EQ(s.unit, c.unit) << what;
        EXPECT_EQ(s.decimals, c.decimals) << what;
        EXPECT_EQ(quor::neutralValue(seq, c.owner, c.channel), c.neutral) << what;
    }
}

TEST_F(Values, StaticValuesOfClipChannels) {
    ds::ClipPart& c = seq.tracks[0].items[0].clip;
    quor::setStaticValue(c, kOpacity, 1.7);
    EXPECT_EQ(c.opacity, 1);
    quor::setStaticValue(c, {ds::AnimParam::x, "", ""}, 250);  // positions are stored as given
    EXPECT_EQ(c.transform.x, 250);
    AnimChannel radius{ds::AnimParam::gainDb, "fx1", "radius"};
    quor::setStaticValue(c, radius, 12.34);
    EXPECT_DOUBLE_EQ(quor::staticValue(c, radius), 12.3);
    quor::setStaticValue(c, radius, 10);
    EXPECT_TRUE(c.nativeEffects[0].values.empty());  // back at its default
    AnimChannel gain{ds::AnimParam::gainDb, "a1", "gain"};
    EXPECT_EQ(quor::staticValue(c, gain), -3);
    quor::setStaticValue(c, gain, 40);
    EXPECT_EQ(quor::staticValue(c, gain), 24);
    EXPECT_EQ(quor::valueText(c, gain, -3), "-3.0 dB");
    EXPECT_EQ(quor::valueText(c, radius, 2), "2.0 px");
}

}  // namespace
