#include "quor/anim/keys.h"

#include <gtest/gtest.h>

#include <cmath>

#include "fixtures.h"
#include "quor/anim/audio_fx.h"
#include "quor/anim/describe.h"
#include "quor/anim/key_steps.h"
#include "quor/anim/values.h"
#include "quor/document/document.h"

namespace {

using namespace animtest;
using quor::AnimChannel;
using quor::FxOwner;
using quor::KeyCommand;

AnimChannel out(const char* key) { return {ds::AnimParam::gainDb, "out", key}; }
AnimChannel fx(const char* uid, const char* key) { return {ds::AnimParam::gainDb, uid, key}; }
const AnimChannel kScale{ds::AnimParam::scale, "", ""};

class Keys : public ::testing::Test {
protected:
    void SetUp() override {
        registerTestEffects();
        seq = sequenceOf({{clip("i1", 0, 100)}});
        seq.tracks[0].nativeEffects.push_back(blurEffect("fx1"));
        ds::ClipPart& c = seq.tracks[0].items[0].clip;
        c.nativeEffects.push_back(blurEffect("fx1"));
        c.audioEffects = gainChain("a1");
        ds::SourceGroup g;
        g.id = "g1";
        seq.sourceGroups.push_back(g);
    }
    ds::ClipPart& clipPart() { return seq.tracks[0].items[0].clip; }
    ds::Sequence seq;
    FxOwner track{FxOwner::track, "t1"};
    FxOwner item{FxOwner::clip, "i1"};
    FxOwner master{FxOwner::master, ""};
    FxOwner group{FxOwner::group, "g1"};
};

TEST_F(Keys, KeyframeKeepsTheCurve) {
    seq.tracks[0].keyframes["opacity"] = keys({{0, 0}, {10, 1}});
    ds::Track& t = seq.tracks[0];
    EXPECT_TRUE(quor::outputKeyCommand(t.keyframes, t.opacity, "opacity", 5, KeyCommand::keyframe));
    EXPECT_EQ(pairs(t.keyframes["opacity"]), (KeyPairs{{0, 0}, {5, 0.5}, {10, 1}}));
    // Animate on an animated channel and Keyframe on a still one do nothing.
    EXPECT_FALSE(quor::outputKeyCommand(t.keyframes, t.opacity, "opacity", 7, KeyCommand::animate));
    EXPECT_FALSE(quor::outputKeyCommand(t.keyframes, t.volumeDb, "volumeDb", 7, KeyCommand::keyframe));
    EXPECT_FALSE(t.keyframes.count("volumeDb"));
}

TEST_F(Keys, RemovingTheOnlyKeyStopsTheAnimation) {
    clipPart().transform.scale = 1.5;
    clipPart().keyframes[1] = keys({{20, 2}});
    EXPECT_FALSE(quor::keyCommand(clipPart(), kScale, 21, KeyCommand::removeKeyframe, 0));
    EXPECT_TRUE(quor::keyCommand(clipPart(), kScale, 20, KeyCommand::removeKeyframe, 0));
    EXPECT_TRUE(clipPart().keyframes[1].empty());
    EXPECT_EQ(clipPart().transform.scale, 2);
}

TEST_F(Keys, SettingTheSameValueChangesNothing) {
    EXPECT_TRUE(quor::setKey(seq, item, kScale, 3, 1.25));
    EXPECT_FALSE(quor::setKey(seq, item, kScale, 3, 1.25));
    EXPECT_FALSE(quor::setKey(seq, item, kScale, 3, 1.2501));  // rounds to the value held
    EXPECT_TRUE(quor::setKey(seq, item, kScale, 3, 1.5));
    EXPECT_EQ(pairs(clipPart().keyframes[1]), (KeyPairs{{3, 1.5}}));
    EXPECT_FALSE(quor::setKey(seq, item, fx("fx1", "nope"), 3, 1));
    EXPECT_FALSE(quor::setKey(seq, {FxOwner::track, "gone"}, out("pan"), 3, 1));
}

TEST_F(Keys, StopBetweenKeysStoresTheRoundedValue) {
    seq.tracks[0].keyframes["volumeDb"] = keys({{0, -6}, {4, -0.5}});
    EXPECT_TRUE(quor::stopAnimating(seq, track, out("volumeDb"), 1));  // -4.625 shows as -4.6
    EXPECT_DOUBLE_EQ(seq.tracks[0].volumeDb, -4.6);
    seq.tracks[0].keyframes["volumeDb"] = keys({{0, -3}, {2, -3.5}});
    EXPECT_TRUE(quor::stopAnimating(seq, track, out("volumeDb"), 1));  // -3.25 becomes -3.3
    EXPECT_DOUBLE_EQ(seq.tracks[0].volumeDb, -3.3);
    EXPECT_FALSE(seq.tracks[0].keyframes.count("volumeDb"));
    EXPECT_FALSE(quor::stopAnimating(seq, track, out("volumeDb"), 1));
}

TEST_F(Keys, WholeListsAreTakenAsGiven) {
    AnimChannel radius = fx("fx1", "radius");
    auto list = keys({{0, 5}, {9, 7}});
    EXPECT_TRUE(quor::setKeys(seq, track, radius, list));
    EXPECT_FALSE(quor::setKeys(seq, track, radius, list));
    EXPECT_TRUE(quor::setKeys(seq, track, radius, {}));
    EXPECT_FALSE(seq.tracks[0].nativeEffects[0].keyframes.count("radius"));
    EXPECT_TRUE(quor::setKeys(seq, item, radius, list));
    EXPECT_FALSE(quor::setKeys(seq, item, radius, list));
    auto nan = keys({{0, std::nan("")}});
    EXPECT_TRUE(quor::setKeys(seq, item, kScale, nan));
    EXPECT_TRUE(quor::setKeys(seq, item, kScale, nan));  // NaN never equals
}

TEST_F(Keys, AudioKeysInTheirEntry) {
    ds::Json entry = gainChain("a1").elements[0];
    // A "keys" member that is no object is replaced when keys are written.
    entry.set("keys", ds::Json::makeArray());
    quor::writeAudioFxKeys(entry, "gain", keys({{4, 1}}));
    ASSERT_EQ(entry.find("keys")->kind, ds::Json::Object);
    EXPECT_EQ(entry.find("keys")->compact(), R"({"gain":[[4,1]]})");
    quor::writeAudioFxKeys(entry, "gain", {});
    EXPECT_EQ(entry.find("keys"), nullptr);

    ds::Json parsed;
    std::string why;
    ASSERT_TRUE(ds::Json::parse(R"({"keys":{"gain":[[9,1],[1,2,3],[2.5,4],"x",[1,5]]}})", parsed, why));
    // Frames round half to even: 2.5 is frame 2.
    EXPECT_EQ(pairs(quor::audioFxKeys(parsed, "gain")), (KeyPairs{{1, 5}, {2, 4}, {9, 1}}));
}

// Every command on one channel of every family, at a timeline frame.
TEST_F(Keys, CommandsWorkOnEveryChannel) {
    seq.tracks[0].items[0].clip.in = 30;  // clip keys count media frames: timeline 10 is media 40
    struct Case {
        FxOwner owner;
        AnimChannel channel;
        int64_t keyAt10;  // where a command at timeline frame 10 puts its key
    } cases[] = {
        {item, kScale, 40},
        {item, fx("fx1", "centre.x"), 40},
        {item, fx("a1", "gain"), 40},
        {track, out("pan"), 10},
        {track, fx("fx1", "tint.g"), 10},
        {master, out("volumeDb"), 10},
        {group, out("opacity"), 10},
    };
    for (const Case& c : cases) {
        std::string what = quor::channelText(c.channel) + " of " + c.owner.id;
        auto keysNow = [&] { return quor::channelKeys(seq, c.owner, c.channel); };
        double still = quor::animValueAt(seq, c.owner, c.channel, 10);
        EXPECT_FALSE(quor::applyKeyCommand(seq, c.owner, c.channel, 10, KeyCommand::keyframe)) << what;
        ASSERT_TRUE(quor::applyKeyCommand(seq, c.owner, c.channel, 10, KeyCommand::animate)) << what;
        ASSERT_EQ(keysNow().size(), 1u) << what;
        EXPECT_EQ(keysNow()[0].frame, c.keyAt10) << what;
        EXPECT_EQ(keysNow()[0].value, still) << what;
        EXPECT_FALSE(quor::applyKeyCommand(seq, c.owner, c.channel, 20, KeyCommand::animate)) << what;
        ASSERT_TRUE(quor::setKey(seq, c.owner, c.channel, c.keyAt10 + 10, quor::neutralValue(seq, c.owner, c.channel) + 0.5))
            << what;
        EXPECT_TRUE(quor::applyKeyCommand(seq, c.owner, c.channel, 15, KeyCommand::keyframe)) << what;
        EXPECT_EQ(keysNow().size(), 3u) << what;
        EXPECT_FALSE(quor::applyKeyCommand(seq, c.owner, c.channel, 16, KeyCommand::removeKeyframe)) << what;
        EXPECT_TRUE(quor::applyKeyCommand(seq, c.owner, c.channel, 15, KeyCommand::removeKeyframe)) << what;
        EXPECT_EQ(keysNow().size(), 2u) << what;
        double at15 = quor::animValueAt(seq, c.owner, c.channel, 15);
        EXPECT_TRUE(quor::applyKeyCommand(seq, c.owner, c.channel, 15, KeyCommand::stopAnimating)) << what;
        EXPECT_TRUE(keysNow().empty()) << what;
        // Within the channel's shown precision (a volume keeps tenths of a dB).
        EXPECT_NEAR(quor::animValueAt(seq, c.owner, c.channel, 0), at15, 0.051) << what;
        EXPECT_FALSE(quor::applyKeyCommand(seq, c.owner, c.channel, 15, KeyCommand::stopAnimating)) << what;
    }
}

TEST(KeyCommands, ChoiceLabelsAndStatus) {
    EXPECT_EQ(quor::keyCommandFor(false, true, true), KeyCommand::animate);
    EXPECT_EQ(quor::keyCommandFor(true, true, true), KeyCommand::stopAnimating);
    EXPECT_EQ(quor::keyCommandFor(true, true, false), KeyCommand::removeKeyframe);
    EXPECT_EQ(quor::keyCommandFor(true, false, false), KeyCommand::keyframe);
    EXPECT_STREQ(quor::keyCommandLabel(KeyCommand::removeKeyframe), "Remove Keyframe");
    EXPECT_STREQ(quor::keyCommandLabel(static_cast<KeyCommand>(7)), "");
    EXPECT_STREQ(quor::keyCommandStatus(KeyCommand::stopAnimating), "off");
    EXPECT_STREQ(quor::keyCommandStatus(static_cast<KeyCommand>(-1)), "");
}

TEST(KeyCommandSteps, EachCommandIsOneUndoStep) {
    quor::Document doc;
    doc.commitStep("Add Clip", [](ds::Sequence& s) { s.tracks[0].items.push_back(clip("i1", 0, 50)); });
    size_t steps = doc.undoSteps.size();
    FxOwner t{FxOwner::track, doc.live.tracks[0].id};
    AnimChannel pan = out("pan");

    EXPECT_FALSE(quor::commitKeyCommand(doc, t, pan, 5, KeyCommand::keyframe));
    EXPECT_EQ(doc.undoSteps.size(), steps);
    ASSERT_TRUE(quor::commitKeyCommand(doc, t, pan, 5, KeyCommand::animate));
    EXPECT_EQ(doc.undoSteps.size(), steps + 1);
    EXPECT_EQ(doc.lastStepLabel(), "Animate " + quor::animTargetLabel(doc.live, t) + " Pan");
    ASSERT_TRUE(quor::commitKeyCommand(doc, {FxOwner::clip, "i1"}, kScale, 5, KeyCommand::animate));
    EXPECT_EQ(doc.undoSteps.size(), steps + 2);
    ASSERT_TRUE(quor::commitKeyCommand(doc, t, pan, 5, KeyCommand::stopAnimating));
    EXPECT_TRUE(quor::channelKeys(doc.live, t, pan).empty());

    ASSERT_TRUE(doc.undo());
    EXPECT_EQ(quor::channelKeys(doc.live, t, pan).size(), 1u);
    ASSERT_TRUE(doc.undo());
    EXPECT_TRUE(quor::channelKeys(doc.live, {FxOwner::clip, "i1"}, kScale).empty());
}

}  // namespace
