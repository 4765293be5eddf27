#include <gtest/gtest.h>

#include <cmath>

#include "dravkit/log.h"
#include "quor/anim/audio_fx_plan.h"
#include "quor/audio/audio_unit.h"

namespace ds = dravkit::sequence;

namespace {

std::vector<std::string> auLinesSince(uint64_t before) {
    std::vector<std::string> out;
    for (const dravkit::LogEntry& e : dravkit::logLinesSince(size_t(dravkit::logCount() - before)))
        if (e.tag == "au") out.push_back(e.text);
    return out;
}

}  // namespace

// Two exports of a timeline whose chains hold two entries of one component
// and one of another log one bypass line per component, during the first
// export only; the player logs none.
TEST(AudioUnitSlot, ExportsLogOneBypassLinePerComponent) {
    ds::Json chain;
    std::string why;
    ASSERT_TRUE(ds::Json::parse(R"([{"au":"aufx:dely:appl","id":"a1"},{"au":"aufx:dely:appl","id":"a2"},
        {"au":"aumf:verb:acme","id":"a3","state":"xyz"},{"fx":"gain","id":"a4"}])",
                                chain, why));
    quor::AudioFxPlan plan;
    ASSERT_TRUE(quor::compileAudioFx(chain, "M", nullptr, plan));

    uint64_t before = dravkit::logCount();
    for (const quor::AudioFxPlan::Effect& e : plan.effects) {  // the player
        if (!e.isAudioUnit()) continue;
        std::string error;
        EXPECT_EQ(quor::sharedAudioUnit(e.key, e.componentId, e.state, error), nullptr);
        EXPECT_EQ(error, e.componentId + ": " + quor::kAudioUnitsUnavailable);
    }
    EXPECT_TRUE(auLinesSince(before).empty());

    for (int run = 0; run < 2; ++run)
        for (const quor::AudioFxPlan::Effect& e : plan.effects)
            if (e.isAudioUnit()) quor::logAudioUnitBypassed(e.componentId, e);
    EXPECT_EQ(auLinesSince(before),
              (std::vector<std::string>{
                  "aufx:dely:appl (M:a1): Audio Units are a macOS technology: not available on Linux (VST3 after "
                  "parity): bypassed",
                  "aumf:verb:acme (M:a3): Audio Units are a macOS technology: not available on Linux (VST3 after "
                  "parity): bypassed"}));
}

TEST(AudioUnitSlot, HostAnswersWithItsReason) {
    std::string error;
    EXPECT_EQ(quor::instantiateAudioUnit("aufx:x:y", 48000, "", error), nullptr);
    EXPECT_EQ(error, "aufx:x:y: Audio Units are a macOS technology: not available on Linux (VST3 after parity)");
    EXPECT_EQ(quor::liveAudioUnitOf("M:a1"), nullptr);
    quor::AudioUnitStatus s = quor::audioUnitStatus("aufx:x:y");
    EXPECT_EQ(s.status, 3);
    EXPECT_EQ(s.text, quor::kAudioUnitsUnavailable);
    quor::AudioUnitInstance unit{"Delay", 64};
    bool user = true;
    EXPECT_EQ(unit.currentPreset(user), -1);
    EXPECT_FALSE(user);
    EXPECT_FALSE(unit.savePreset("Mine", error));
    EXPECT_EQ(error, quor::kAudioUnitsUnavailable);
    EXPECT_EQ(unit.name(), "Delay");
}

// The slot pushes each parameter's first value of a block when it changed;
// after a reset it pushes again even an unchanged value. Sound passes bit
// for bit.
TEST(AudioUnitSlot, ProcessorPushesChangedValuesAndPassesSound) {
    auto unit = std::make_shared<quor::AudioUnitInstance>(quor::AudioUnitInstance{"Delay", 64});
    quor::AuProcessor slot(unit, {7, 9}, "M:a1", false);
    EXPECT_EQ(slot.kind(), 4);
    EXPECT_EQ(slot.latency(), 64);
    EXPECT_TRUE(slot.fixedValues().empty());
    EXPECT_TRUE(std::isnan(slot.pushed()[0]));

    float left[3] = {0.1f, std::nanf(""), -1}, right[3] = {2, 0, 3};
    float a[3] = {0.5f, 0.7f, 0.9f}, b[3] = {1, 1, 1};
    const float* values[2] = {a, b};
    slot.process(left, right, 3, values);
    EXPECT_EQ(slot.pushed(), (std::vector<float>{0.5f, 1}));
    EXPECT_EQ(left[0], 0.1f);
    EXPECT_TRUE(std::isnan(left[1]));
    EXPECT_EQ(right[2], 3);

    const float* missing[2] = {nullptr, b};
    a[0] = 0.25f;
    slot.process(left, right, 3, missing);
    EXPECT_EQ(slot.pushed()[0], 0.5f);  // its array missing: the last value stays
    slot.reset();
    EXPECT_TRUE(std::isnan(slot.pushed()[1]));
    slot.process(left, right, 3, values);
    EXPECT_EQ(slot.pushed(), (std::vector<float>{0.25f, 1}));
}
