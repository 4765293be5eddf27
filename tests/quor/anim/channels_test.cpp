#include "quor/anim/channels.h"

#include <gtest/gtest.h>

#include "dravkit/sequence/keyframes.h"
#include "fixtures.h"

namespace {

using namespace animtest;
using quor::AnimChannel;
using quor::FxOwner;

class Channels : public ::testing::Test {
protected:
    void SetUp() override {
        registerTestEffects();
        // t1 is the lower track (labelled T1), t2 the top one (T2).
        seq = sequenceOf({{clip("i1", 0, 50), clip("T2", 60, 10)}, {clip("i2", 0, 100)}});
        std::swap(seq.tracks[0].id, seq.tracks[1].id);
        ds::SourceGroup g;
        g.id = "T1";
        g.name = "Backing";
        seq.sourceGroups.push_back(g);
    }
    ds::Sequence seq;
};

TEST_F(Channels, OwnerTextsResolveInTheirOrder) {
    struct Case {
        const char* text;
        bool ok;
        int kind;
        const char* id;
    } cases[] = {
        {"master", true, FxOwner::master, ""},
        {"T1", true, FxOwner::track, "t1"},  // the label wins over the group and the item "T1"
        {"T2", true, FxOwner::track, "t2"},
        {"i2", true, FxOwner::clip, "i2"},
        {"T3", false, 0, ""},
        {"Master", false, 0, ""},
    };
    for (const Case& c : cases) {
        FxOwner owner{FxOwner::clip, "untouched"};
        EXPECT_EQ(quor::parseOwner(seq, c.text, owner), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(owner.kind, c.kind) << c.text;
            EXPECT_EQ(owner.id, c.id) << c.text;
        } else {
            EXPECT_EQ(owner.id, "untouched") << c.text;
        }
    }
}

TEST_F(Channels, ChannelTextsOnTracksAndClips) {
    FxOwner track{FxOwner::track, "t1"};
    FxOwner item{FxOwner::clip, "i1"};
    struct Case {
        const FxOwner* owner;
        const char* text;
        bool ok;
        int param;
        const char* fx;
        const char* key;
    } cases[] = {
        {&track, "blur.amount", true, 0, "blur", "amount"},
        {&track, "out.pan", false, 0, "", ""},
        {&track, "volume", true, 0, "out", "volumeDb"},
        {&track, "volumeDb", true, 0, "out", "volumeDb"},
        {&track, "opacity", true, 0, "out", "opacity"},
        {&track, ".x", false, 0, "", ""},
        {&track, "x.", false, 0, "", ""},
        {&track, "a.b.c", true, 0, "a", "b.c"},
        {&track, "scale", false, 0, "", ""},
        {&item, "rotation", true, 4, "", ""},
        {&item, "rotationDeg", true, 4, "", ""},
        {&item, "volume", true, 0, "", ""},
        {&item, "gainDb", true, 0, "", ""},
        {&item, "opacity", true, 5, "", ""},
        {&item, "fx1.radius", true, 0, "fx1", "radius"},
        {&item, "pan", false, 0, "", ""},
    };
    for (const Case& c : cases) {
        AnimChannel ch;
        EXPECT_EQ(quor::parseChannel(*c.owner, c.text, ch), c.ok) << c.text;
        if (!c.ok) continue;
        EXPECT_EQ(static_cast<int>(ch.param), c.param) << c.text;
        EXPECT_EQ(ch.fx, c.fx) << c.text;
        EXPECT_EQ(ch.key, c.key) << c.text;
    }
    EXPECT_EQ(quor::channelText({ds::AnimParam::gainDb, "out", "volumeDb"}), "volume");
    EXPECT_EQ(quor::channelText({ds::AnimParam::rotationDeg, "", ""}), "rotation");
    EXPECT_EQ(quor::channelText({ds::AnimParam::gainDb, "fx1", "centre.x"}), "fx1.centre.x");
}

TEST_F(Channels, AnimatedChannelsInTheirOrder) {
    ds::Item& i1 = seq.tracks[0].items[0];
    i1.clip.keyframes[5] = keys({{0, 1}});
    i1.clip.keyframes[1] = keys({{0, 1}});
    ds::NativeEffect blur = blurEffect("fx1");
    blur.keyframes["tint.g"] = keys({{0, 1}});
    blur.keyframes["radius"] = keys({{0, 1}});
    blur.keyframes["centre.x"] = {};  // an empty list is no animation
    i1.clip.nativeEffects.push_back(blur);
    ds::NativeEffect unknown;
    unknown.uid = "fx2";
    unknown.effect = "not.in.this.build";
    unknown.keyframes["zeta"] = keys({{0, 1}});
    unknown.keyframes["alpha"] = keys({{0, 1}});
    i1.clip.nativeEffects.push_back(unknown);
    i1.clip.audioEffects = gainChain("a1");
    i1.clip.audioEffects.elements[0].set("keys", ds::Json::makeObject())
        .set("gain", ds::writeKeys(keys({{3, -6}})));

    std::vector<std::string> texts;
    for (const AnimChannel& c : quor::animatedChannels(seq, {FxOwner::clip, "i1"})) texts.push_back(quor::channelText(c));
    EXPECT_EQ(texts, (std::vector<std::string>{"scale", "opacity", "fx1.radius", "fx1.tint.g", "fx2.alpha",
                                               "fx2.zeta", "a1.gain"}));

    // A title is not a clip: its keys are no animated channels.
    ds::Item title = ofKind(ds::ItemKind::title, "i9", 200, 10);
    title.clip.keyframes[5] = keys({{0, 1}});
    seq.tracks[1].items.push_back(title);
    EXPECT_TRUE(quor::animatedChannels(seq, {FxOwner::clip, "i9"}).empty());

    seq.tracks[1].keyframes["pan"] = keys({{0, 0}});
    seq.tracks[1].keyframes["opacity"] = keys({{0, 1}});
    texts.clear();
    for (const AnimChannel& c : quor::animatedChannels(seq, {FxOwner::track, "t1"})) texts.push_back(quor::channelText(c));
    EXPECT_EQ(texts, (std::vector<std::string>{"opacity", "pan"}));
}

TEST_F(Channels, TitlesLabelsAndNames) {
    seq.tracks[0].items[0].name = "Intro";
    seq.tracks[1].items[0].clip.source.path = "/media/deep/shot.mov";
    ds::Item bare = ofKind(ds::ItemKind::clip, "i7", 300, 5);
    seq.tracks[1].items.push_back(bare);
    seq.tracks[0].items[0].clip.nativeEffects.push_back(blurEffect("fx1"));
    seq.tracks[0].items[0].clip.audioEffects = gainChain("a1");

    EXPECT_EQ(quor::animTargetTitle(seq, {FxOwner::clip, "i1"}), "Intro");
    EXPECT_EQ(quor::animTargetTitle(seq, {FxOwner::clip, "i2"}), "shot.mov");
    EXPECT_EQ(quor::animTargetTitle(seq, {FxOwner::clip, "i7"}), "i7");
    EXPECT_EQ(quor::animTargetTitle(seq, {FxOwner::track, "t1"}), "Track 1");
    EXPECT_EQ(quor::animTargetTitle(seq, {FxOwner::group, "T1"}), "Backing");
    EXPECT_EQ(quor::animTargetTitle(seq, {FxOwner::master, ""}), "Master");
    EXPECT_EQ(quor::animTargetLabel(seq, {FxOwner::track, "t1"}), "T1");
    EXPECT_EQ(quor::animTargetLabel(seq, {FxOwner::track, "gone"}), "gone");
    EXPECT_EQ(quor::animTargetLabel(seq, {FxOwner::master, ""}), "master");

    FxOwner i1{FxOwner::clip, "i1"};
    EXPECT_EQ(quor::animTargetName(seq, i1, {ds::AnimParam::rotationDeg, "", ""}), "Rotation");
    EXPECT_EQ(quor::animTargetName(seq, i1, {ds::AnimParam::gainDb, "fx1", "centre.y"}), "Test Blur \xC2\xB7 Centre Y");
    EXPECT_EQ(quor::animTargetName(seq, i1, {ds::AnimParam::gainDb, "fx1", "nope"}), "Test Blur \xC2\xB7 nope");
    EXPECT_EQ(quor::animTargetName(seq, i1, {ds::AnimParam::gainDb, "a1", "gain"}), "Test Gain \xC2\xB7 Gain");
    // An effect that was deleted is named by its id and key.
    EXPECT_EQ(quor::animTargetName(seq, i1, {ds::AnimParam::gainDb, "fx9", "radius"}), "fx9 \xC2\xB7 radius");
    FxOwner t1{FxOwner::track, "t1"};
    EXPECT_EQ(quor::animTargetName(seq, t1, {ds::AnimParam::gainDb, "out", "volumeDb"}), "Volume");
    EXPECT_EQ(quor::animTargetName(seq, t1, {ds::AnimParam::gainDb, "out", "whatever"}), "Opacity");
    EXPECT_EQ(quor::animTargetName(seq, t1, {ds::AnimParam::gainDb, "fx1", "radius"}), "fx1 \xC2\xB7 radius");
}

TEST_F(Channels, KeyTimeBaseAndRange) {
    ds::Item& i2 = seq.tracks[1].items[0];
    i2.start = 50;
    i2.duration = 20;
    i2.clip.in = 100;
    FxOwner c{FxOwner::clip, "i2"};
    EXPECT_EQ(quor::keyFrameOf(seq, c, 60), 110);
    EXPECT_EQ(quor::timelineFrameOfKey(seq, c, 110), 60);
    int64_t first = 0, last = 0;
    ASSERT_TRUE(quor::keyFrameRange(seq, c, first, last));
    EXPECT_EQ(first, 100);
    EXPECT_EQ(last, 119);

    i2.clip.speed = 2;  // media 101 lies half-way between timeline 50 and 51
    EXPECT_EQ(quor::timelineFrameOfKey(seq, c, 101), 51);

    FxOwner t{FxOwner::track, "t1"};
    EXPECT_EQ(quor::keyFrameOf(seq, t, 60), 60);
    ASSERT_TRUE(quor::keyFrameRange(seq, t, first, last));
    EXPECT_EQ(first, 0);
    EXPECT_EQ(last, seq.endFrame() - 1);
    EXPECT_FALSE(quor::keyFrameRange(seq, {FxOwner::track, "gone"}, first, last));
    EXPECT_FALSE(quor::ownerExists(seq, {FxOwner::group, "none"}));
    EXPECT_TRUE(quor::ownerExists(seq, {FxOwner::group, "T1"}));
}

TEST(ChannelKeys, StorageKeysAndSameness) {
    const AnimChannel volume{ds::AnimParam::gainDb, "out", "volumeDb"};
    const AnimChannel clipVolume{ds::AnimParam::gainDb, "", ""};
    const AnimChannel blur{ds::AnimParam::scale, "fx1", "radius"};
    EXPECT_EQ(quor::channelKey(volume), "volumeDb");
    EXPECT_EQ(quor::channelKey({ds::AnimParam::rotationDeg, "", ""}), "rotation");
    EXPECT_EQ(quor::channelKey(blur), "fx1.radius");
    EXPECT_TRUE(quor::sameChannel(blur, {ds::AnimParam::opacity, "fx1", "radius"}));  // the kind is not compared
    EXPECT_FALSE(quor::sameChannel(blur, {ds::AnimParam::scale, "fx2", "radius"}));
    EXPECT_FALSE(quor::sameChannel(clipVolume, volume));
    EXPECT_FALSE(quor::sameChannel(clipVolume, {ds::AnimParam::scale, "", ""}));
    EXPECT_TRUE(quor::sameChannel(clipVolume, {ds::AnimParam::gainDb, "", "ignored"}));
}

}  // namespace
