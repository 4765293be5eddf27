#include <gtest/gtest.h>

#include <cmath>

#include "dravkit/sequence/project_file.h"
#include "fixtures.h"
#include "quor/anim/audio_fx.h"
#include "quor/anim/audio_fx_plan.h"

namespace ds = dravkit::sequence;
using animtest::KeyPairs;
using animtest::pairs;

namespace {

ds::Json parse(const char* text) {
    ds::Json out;
    std::string why;
    EXPECT_TRUE(ds::Json::parse(text, out, why)) << why;
    return out;
}

const quor::AudioFxParamSpec& paramOf(const char* fx, const char* key) {
    return *quor::findAudioFx(fx)->param(key);
}

}  // namespace

TEST(AudioFxChain, IdsLookupsAndNewIds) {
    ds::Json chain = parse(R"([{"fx":"eq","id":"a2"},{"fx":"gain","id":"a7x"},{"fx":"gate"}])");
    ASSERT_NE(quor::audioFxById(chain, "u3"), nullptr);
    EXPECT_EQ(quor::audioFxIdOf(chain.elements[2], 2), "u3");
    EXPECT_EQ(quor::audioFxById(chain, "u1"), nullptr);  // the first has an id of its own
    EXPECT_FALSE(quor::removeAudioFx(chain, "u3"));
    EXPECT_FALSE(quor::moveAudioFx(chain, "u3", -1));
    EXPECT_EQ(quor::newAudioFxId(chain), "a8");
    EXPECT_EQ(quor::newAudioFxId(parse(R"([{"id":"b9"},{"id":"a"},{"id":"ax"}])")), "a1");
    EXPECT_EQ(quor::newAudioFxId(ds::Json()), "a1");
    // A run of digits no 64-bit number holds saturates instead of wrapping.
    EXPECT_EQ(quor::newAudioFxId(parse(R"([{"id":"a123456789012345678901234567890"}])")), "a9223372036854775807");
    EXPECT_EQ(quor::audioFxById(parse(R"({"id":"a1"})"), "a1"), nullptr);

    // A malformed element is skipped, never edited into an entry.
    ds::Json odd = parse(R"([5,{"fx":"gain"}])");
    EXPECT_EQ(quor::audioFxById(odd, "u1"), nullptr);
    EXPECT_NE(quor::audioFxById(odd, "u2"), nullptr);
    EXPECT_FALSE(quor::setAudioFxEnabled(odd, "u1", false));
    EXPECT_EQ(odd.compact(), R"([5,{"fx":"gain"}])");
}

TEST(AudioFxChain, KeysReadOnePerFrameAndSkipWhatNoFrameHolds) {
    ds::Json entry = parse(R"({"fx":"gain","keys":{"gain":[[100,3],[100,1],[1e300,2],[9007199254740994,5],
        [-7,"x"],[20],[5.5,4],[6.5,8]]}})");
    // 5.5 and 6.5 both round to frame 6 (halves to even); the smaller value stays.
    EXPECT_EQ(pairs(quor::audioFxKeys(entry, "gain")), (KeyPairs{{6, 4}, {100, 1}}));
    EXPECT_EQ(quor::audioFxKeyCount(entry, "gain"), 2u);
    EXPECT_TRUE(quor::audioFxHasKeyAt(entry, "gain", 100));
    EXPECT_FALSE(quor::audioFxHasKeyAt(entry, "gain", 5));

    ds::Json ramp = parse(R"({"fx":"gain","keys":{"gain":[[10,10],[0,0]]}})");
    EXPECT_EQ(quor::audioFxParamAt(ramp, "gain", 5), 5);
    EXPECT_EQ(quor::audioFxParamAt(ramp, "gain", -3), 0);
    EXPECT_EQ(quor::audioFxParamAt(ramp, "gain", 12), 10);
    EXPECT_EQ(quor::audioFxParamAt(ramp, "nope", 5), 0);
    EXPECT_EQ(quor::audioFxParamAt(parse(R"({"fx":"gain","params":{}})"), "target", 0), -1);  // the default
    EXPECT_EQ(quor::audioFxParamAt(parse(R"({"au":"x","params":{}})"), "12", 0), 0);
}

TEST(AudioFxChain, QuantisingAndFixedValues) {
    EXPECT_EQ(quor::quantizeAudioFxValue(paramOf("gain", "gain"), 1.23456), 1.23);
    EXPECT_EQ(quor::quantizeAudioFxValue(paramOf("gain", "gain"), 99), 24);
    EXPECT_EQ(quor::quantizeAudioFxValue(paramOf("gain", "normalize"), 0.4), 0);
    EXPECT_EQ(quor::quantizeAudioFxValue(paramOf("gain", "normalize"), 0.5), 1);
    EXPECT_EQ(quor::quantizeAudioFxValue(paramOf("eq", "b2Gain"), -0.005), -0.01);  // halves away from zero

    ds::Json chain;
    std::string id = quor::addAudioFx(chain, "compressor");
    EXPECT_TRUE(quor::setAudioFxFixedValue(chain, id, "ratio", 2.345));
    EXPECT_FALSE(quor::setAudioFxFixedValue(chain, id, "ratio", 2.3451));  // same stored value
    EXPECT_FALSE(quor::setAudioFxFixedValue(chain, id, "ratio", std::nan("")));
    EXPECT_FALSE(quor::setAudioFxFixedValue(chain, id, "nope", 1));
    EXPECT_EQ(quor::audioFxFixedValue(chain.elements[0], "ratio", 0), 2.35);

    quor::addAudioUnitFx(chain, "aufx:dely:appl", "AUDelay", "Apple");
    EXPECT_TRUE(quor::setAudioFxFixedValue(chain, "a2", "12", 0.25));
    EXPECT_FALSE(quor::setAudioFxFixedValue(chain, "a2", "12", 0.25));
    EXPECT_FALSE(quor::setAudioFxFixedValue(chain, "a2", "", 0.25));
    EXPECT_FALSE(quor::setAudioFxFixedValue(chain, "a2", "12", HUGE_VAL));
}

// Animate, key, remove the keys again: the parameter keeps the last key's
// value as its fixed value and "keys" disappears.
TEST(AudioFxChain, KeyframeLifecycle) {
    ds::Json chain;
    std::string id = quor::addAudioFx(chain, "gain");
    EXPECT_TRUE(quor::setAudioFxParam(chain, id, "gain", 48, -3));  // not animated: the fixed value
    EXPECT_FALSE(quor::audioFxParamAnimated(chain.elements[0], "gain"));
    EXPECT_TRUE(quor::animateAudioFxParam(chain, id, "gain", 48));
    EXPECT_FALSE(quor::animateAudioFxParam(chain, id, "gain", 50));
    EXPECT_TRUE(quor::setAudioFxParam(chain, id, "gain", 48, -6));
    EXPECT_FALSE(quor::setAudioFxParam(chain, id, "gain", 48, -6));
    EXPECT_TRUE(quor::setAudioFxParam(chain, id, "gain", 10, 2));
    EXPECT_EQ(pairs(quor::audioFxKeys(chain.elements[0], "gain")), (KeyPairs{{10, 2}, {48, -6}}));
    EXPECT_FALSE(quor::removeAudioFxKey(chain, id, "gain", 11));
    EXPECT_TRUE(quor::removeAudioFxKey(chain, id, "gain", 10));
    EXPECT_TRUE(quor::removeAudioFxKey(chain, id, "gain", 48));
    EXPECT_EQ(chain.elements[0].find("keys"), nullptr);
    EXPECT_EQ(quor::audioFxFixedValue(chain.elements[0], "gain", 0), -6);

    // Not keyable: the limiter's lookahead sizes its processor.
    std::string lim = quor::addAudioFx(chain, "limiter");
    EXPECT_FALSE(quor::animateAudioFxParam(chain, lim, "lookahead", 0));
    EXPECT_TRUE(quor::animateAudioFxParam(chain, lim, "ceiling", 0));
    EXPECT_TRUE(quor::setAudioFxParam(chain, lim, "ceiling", 100, -3));
    EXPECT_TRUE(quor::stopAudioFxParam(chain, lim, "ceiling", 50));
    EXPECT_EQ(quor::audioFxFixedValue(*quor::audioFxById(chain, lim), "ceiling", 0), -2);
}

TEST(AudioFxChain, AddPresetsSwitchMoveRemove) {
    ds::Json chain;
    EXPECT_EQ(quor::addAudioFx(chain, "chorus"), "");
    EXPECT_EQ(chain.kind, ds::Json::Null);
    std::string eq = quor::addAudioFx(chain, "eq", "voice");
    std::string flat = quor::addAudioFx(chain, "eq", "flat");
    EXPECT_EQ(quor::audioFxTitle(*quor::audioFxById(chain, eq)), "Parametric EQ (Voice Clarity)");
    EXPECT_EQ(quor::audioFxTitle(*quor::audioFxById(chain, flat)), "Parametric EQ");
    EXPECT_EQ(quor::audioFxFixedValue(*quor::audioFxById(chain, eq), "b2Gain", 0), -2.5);
    EXPECT_EQ(chain.elements[0].compact().substr(0, 34), R"({"fx":"eq","id":"a1","params":{"lo)");

    EXPECT_TRUE(quor::applyAudioFxPreset(chain, flat, "warmth"));
    EXPECT_FALSE(quor::applyAudioFxPreset(chain, flat, "gentle"));  // a compressor's preset
    EXPECT_EQ(quor::audioFxFixedValue(*quor::audioFxById(chain, flat), "b1Gain", 0), 3);
    EXPECT_TRUE(quor::setAudioFxParams(chain, flat, {{"output", 2}}));
    EXPECT_FALSE(quor::setAudioFxParams(chain, flat, {{"output", 2}}));
    EXPECT_EQ(quor::audioFxById(chain, flat)->find("preset"), nullptr);
    EXPECT_EQ(quor::audioFxFixedValue(*quor::audioFxById(chain, flat), "b1Gain", 9), 0);

    EXPECT_TRUE(quor::setAudioFxEnabled(chain, eq, false));
    EXPECT_FALSE(quor::setAudioFxEnabled(chain, eq, false));
    EXPECT_FALSE(quor::audioFxEnabled(chain.elements[0]));
    EXPECT_TRUE(quor::setAudioFxEnabled(chain, eq, true));
    EXPECT_EQ(chain.elements[0].find("off"), nullptr);

    EXPECT_FALSE(quor::moveAudioFx(chain, eq, -1));
    EXPECT_TRUE(quor::moveAudioFx(chain, eq, 1));
    EXPECT_EQ(quor::audioFxIdOf(chain.elements[1], 1), eq);

    quor::addAudioUnitFx(chain, "aufx:dely:appl", "AUDelay", "Apple");
    EXPECT_TRUE(quor::setAudioFxState(chain, "a3", "bplist"));
    EXPECT_FALSE(quor::setAudioFxState(chain, "a3", "bplist"));
    EXPECT_FALSE(quor::setAudioFxState(chain, eq, "x"));
    EXPECT_TRUE(quor::setAudioFxState(chain, "a3", ""));
    EXPECT_EQ(chain.elements[2].compact(), R"({"au":"aufx:dely:appl","id":"a3","name":"AUDelay","maker":"Apple"})");

    EXPECT_TRUE(quor::removeAudioFx(chain, "a3"));
    EXPECT_TRUE(quor::removeAudioFx(chain, eq));
    EXPECT_FALSE(quor::removeAudioFx(chain, eq));
    EXPECT_TRUE(quor::removeAudioFx(chain, flat));
    EXPECT_EQ(chain.kind, ds::Json::Null);
}

TEST(AudioFxChain, Summaries) {
    for (const char* none : {"null", "[]", R"({"fx":"eq"})"}) EXPECT_EQ(quor::audioFxSummary(parse(none)), "none");
    ds::Json chain = parse(R"([{"fx":"limiter","id":"a1","params":{"ceiling":-2},"keys":{"release":[[0,5],[9,6]]}},
        {"fx":"delay","off":true,"params":{"pingpong":1}},
        {"au":"aufx:dely:appl","id":"a3","name":"AUDelay","state":"abcd","params":{"12":0.5,"13":1,"x":"y"},
         "keys":{"13":[[0,1]]}},
        {"fx":"chorus","name":"Odd"}])");
    EXPECT_EQ(quor::audioFxSummary(chain),
              "a1 Limiter on: lookahead 5.0 ms, ceiling -2.0 dB, release (2 keyframes); "
              "Delay off: time 375.0 ms, feedback 35 %, mix 30 %, pingpong on, damping 8000 Hz; "
              "a3 AUDelay (Audio Unit aufx:dely:appl) on, state 4 bytes: 12 0.5, 13 (1 keyframes), x 0; "
              "Odd");
    EXPECT_EQ(quor::audioFxSummary(parse(R"([{"fx":"compressor"}])")).substr(0, 46),
              "Compressor on: threshold -18.0 dB, ratio 4.0:1");
}

TEST(AudioFxPlan, CompilesEnabledKnownEntries) {
    ds::Json chain = parse(R"([
        {"fx":"eq","id":"a1","off":true},
        {"fx":"chorus","id":"a2"},
        {"fx":"limiter","id":"a3","params":{"ceiling":-40,"lookahead":5},"keys":{"lookahead":[[0,9]],"release":[[20,50],[10,2000]]}},
        {"fx":"gain","params":{"gain":3}},
        {"au":"aufx:x:y","id":"a5","params":{"7":0.5,"123456789012345678901":2,"b":1,"18446744073709551615":3},
         "keys":{"7":[[4,1]]}}])");
    quor::AudioFxPlan plan;
    ASSERT_TRUE(quor::compileAudioFx(chain, "T1", [](double f) { return f / 10; }, plan));
    ASSERT_EQ(plan.effects.size(), 3u);
    EXPECT_EQ(plan.latency, 240);

    const quor::AudioFxPlan::Effect& lim = plan.effects[0];
    EXPECT_EQ(lim.key, "T1:a3");
    EXPECT_EQ(lim.kind, 2);
    ASSERT_EQ(lim.slots.size(), 3u);
    EXPECT_TRUE(lim.slots[0].keys.empty());  // not keyable
    EXPECT_EQ(lim.slots[1].fixed, -12);      // clamped into the catalogue's range
    EXPECT_EQ(lim.slots[2].keys, (std::vector<std::pair<double, double>>{{1, 1000}, {2, 50}}));
    EXPECT_EQ(lim.initial, (std::vector<double>{5, -12, 1000}));

    const quor::AudioFxPlan::Effect& gain = plan.effects[1];
    EXPECT_EQ(gain.key, "T1:u4");
    ASSERT_EQ(gain.slots.size(), 4u);  // the normalisation gain's slot
    EXPECT_EQ(gain.slots[3].fixed, 0);
    EXPECT_EQ(gain.initial[0], 3);

    const quor::AudioFxPlan::Effect& au = plan.effects[2];
    EXPECT_TRUE(au.isAudioUnit());
    EXPECT_EQ(au.paramIds, (std::vector<uint64_t>{7, 18446744073709551615ull}));
    EXPECT_EQ(au.slots[0].keys, (std::vector<std::pair<double, double>>{{0.4, 1}}));
    EXPECT_EQ(au.initial, (std::vector<double>{1, 3}));

    EXPECT_FALSE(quor::compileAudioFx(parse(R"([{"fx":"eq","off":true}])"), "M", nullptr, plan));
    EXPECT_FALSE(quor::compileAudioFx(parse("{}"), "M", nullptr, plan));
    EXPECT_EQ(plan.prefix, "M");
    EXPECT_TRUE(plan.effects.empty());
}

TEST(AudioFxPlan, SlotsRenderPerSample) {
    quor::AudioFxPlan::Slot fixed{2.5, {}};
    quor::AudioFxPlan::Slot one{0, {{1, 7}}};
    quor::AudioFxPlan::Slot ramp{0, {{0, 0}, {1, 10}, {1, 20}, {2, 0}}};
    const double times[] = {-1, 0, 0.5, 1, 1.5, 2, 3};
    float out[7];
    fixed.render(times, 7, out);
    EXPECT_EQ(out[6], 2.5f);
    one.render(times, 7, out);
    for (float v : out) EXPECT_EQ(v, 7);
    ramp.render(times, 7, out);
    EXPECT_EQ(std::vector<float>(out, out + 7), (std::vector<float>{0, 0, 5, 20, 10, 0, 0}));
    // A time equal to the first key's takes it even when a later key shares it.
    quor::AudioFxPlan::Slot twin{0, {{1, 3}, {1, 9}, {2, 9}}};
    const double at[] = {1};
    twin.render(at, 1, out);
    EXPECT_EQ(out[0], 3);
}

// A chain goes into the project file as written and comes back the same; the
// removal of its last entry takes "audioEffects" out of the file.
TEST(AudioFxChain, ProjectFileKeepsChainsVerbatim) {
    ds::Project project;
    project.timelines.push_back({"tl1", {}});
    ds::Sequence& seq = project.timelines[0].sequence;
    seq.master.audioEffects = parse(R"([{"fx":"gain","id":"a1","params":{"gain":1.50,"x":[1,{"y":null}]},"odd":1e3}])");
    std::string text = ds::writeProject(project, "");
    EXPECT_NE(text.find(R"("gain": 1.50)"), std::string::npos);
    ds::Project back;
    std::string error;
    ASSERT_TRUE(ds::readProject(text, back, error)) << error;
    EXPECT_EQ(ds::writeProject(back, ""), text);

    ds::Json& chain = back.timelines[0].sequence.master.audioEffects;
    EXPECT_TRUE(quor::removeAudioFx(chain, "a1"));
    EXPECT_EQ(ds::writeProject(back, "").find("audioEffects"), std::string::npos);
}
