#include <gtest/gtest.h>

#include <set>

#include "dravkit/audiofx/processors.h"
#include "signals.h"

using namespace fxtest;

TEST(AudioFxCatalogue, EffectsPresetsAndLookups) {
    const auto& list = fx::effects();
    ASSERT_EQ(list.size(), 8u);
    const std::vector<std::pair<const char*, size_t>> expected = {
        {"eq", 17}, {"compressor", 6}, {"limiter", 3}, {"gate", 5},
        {"gain", 3}, {"deesser", 3},   {"reverb", 5},  {"delay", 5}};
    for (size_t k = 0; k < list.size(); ++k) {
        EXPECT_EQ(list[k].kind, int(k));
        EXPECT_EQ(list[k].id, expected[k].first);
        EXPECT_EQ(list[k].params.size(), expected[k].second);
        for (const fx::ParamSpec& p : list[k].params) {
            EXPECT_LE(p.min, p.defaultValue) << p.key;
            EXPECT_LE(p.defaultValue, p.max) << p.key;
        }
    }
    EXPECT_FALSE(fx::effectOfKind(2).params[0].keyable);  // the lookahead sizes the limiter
    EXPECT_TRUE(fx::effectOfKind(7).params[3].toggle);

    ASSERT_EQ(fx::presets().size(), 24u);
    std::set<std::pair<std::string, std::string>> keys;
    for (const fx::Preset& p : fx::presets()) {
        const fx::EffectSpec* e = fx::findEffect(p.effectId);
        ASSERT_NE(e, nullptr) << p.effectId;
        EXPECT_TRUE(keys.insert({p.effectId, p.key}).second) << p.key;
        for (auto& [key, v] : p.values) {
            const fx::ParamSpec* param = e->param(key);
            ASSERT_NE(param, nullptr) << p.key << " " << key;
            EXPECT_TRUE(v >= param->min && v <= param->max) << p.key << " " << key;
        }
    }

    EXPECT_EQ(fx::findEffect("EQ"), nullptr);
    EXPECT_EQ(fx::effectOfKind(9).id, "eq");
    EXPECT_EQ(fx::effectOfKind(0).paramIndex("output"), 16);
    EXPECT_EQ(fx::effectOfKind(0).paramIndex("nope"), -1);
    const fx::Preset* a = fx::findPreset("deesser", "gentle");
    const fx::Preset* b = fx::findPreset("compressor", "gentle");
    ASSERT_TRUE(a && b);
    EXPECT_NE(a, b);
    EXPECT_EQ(fx::findPreset("eq", "gentle"), nullptr);
}

TEST(AudioFxFactory, KindsLatencyAndFixedValues) {
    EXPECT_EQ(make(8), nullptr);
    EXPECT_EQ(make(-1), nullptr);
    EXPECT_EQ(fx::makeProcessor(0, 0, {}), nullptr);
    EXPECT_EQ(fx::makeProcessor(7, std::nan(""), {}), nullptr);
    for (int k = 0; k < 8; ++k) {
        auto p = make(k);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->kind(), k);
    }
    auto limiter = make(fx::limiter);
    EXPECT_EQ(limiter->latency(), 240);
    EXPECT_EQ(limiter->fixedValues(), std::vector<double>{5});

    struct Case {
        std::vector<double> values;
        double rate;
        int latency;
        double lookahead;
    };
    for (const Case& c : std::vector<Case>{{{0.1}, 44100, 22, 0.5},
                                          {{20}, 48000, 480, 10},
                                          {{0.5}, 100, 1, 0.5},
                                          {{std::nan("")}, 48000, 240, 5},
                                          {{}, 48000, 240, 5}}) {
        EXPECT_EQ(fx::latencyOf(fx::limiter, c.values, c.rate), c.latency);
        EXPECT_EQ(fx::fixedValues(fx::limiter, c.values), std::vector<double>{c.lookahead});
    }
    for (int k : {0, 1, 3, 4, 5, 6, 7}) {
        EXPECT_EQ(fx::latencyOf(k, {5}, 48000), 0);
        EXPECT_TRUE(fx::fixedValues(k, {5}).empty());
        EXPECT_EQ(make(k)->latency(), 0);
    }
}

TEST(AudioFxMeters, PeaksTakenByExchangeAndTheRecentRing) {
    auto eq = make(fx::eq);
    Stereo s = sine(1000, -6, 1000);
    s.right[10] = -0.9f;
    eq->meterInput(s.left.data(), s.right.data(), 1000);
    eq->meterOutput(s.left.data(), s.right.data(), 500);
    eq->noteReduction(3);
    eq->noteReduction(2);
    fx::Meters m = eq->takeMeters();
    EXPECT_FLOAT_EQ(m.inputPeak, 0.9f);
    EXPECT_NEAR(m.outputPeak, 0.9f, 1e-6);
    EXPECT_EQ(m.reduction, 3);
    EXPECT_TRUE(m.fed);
    fx::Meters again = eq->takeMeters();
    EXPECT_EQ(again.inputPeak, 0);
    EXPECT_EQ(again.reduction, 0);
    EXPECT_FALSE(again.fed);

    // The ring answers once 4096 samples were metered, oldest first.
    std::vector<float> recent(4096);
    EXPECT_FALSE(eq->copyRecent(recent.data(), 4096));
    Stereo more = sine(1000, -6, 3096);
    more.left[3095] = 1;
    more.right[3095] = 0;
    eq->meterInput(more.left.data(), more.right.data(), 3096);
    ASSERT_TRUE(eq->copyRecent(recent.data(), 4096));
    EXPECT_EQ(recent[4095], 0.5f);
    EXPECT_EQ(recent[0], (s.left[0] + s.right[0]) * 0.5f);
    EXPECT_FALSE(eq->copyRecent(recent.data(), 4097));
    for (int k = 1; k < 8; ++k) {
        auto p = make(k);
        p->meterInput(more.left.data(), more.right.data(), 3096);
        EXPECT_FALSE(p->copyRecent(recent.data(), 16)) << k;
    }
}

// A block of 0 frames leaves every processor as it was: the next block
// sounds as if it had never been called.
TEST(AudioFxProcessors, EmptyBlockChangesNothing) {
    for (int k = 0; k < 8; ++k) {
        auto a = make(k), b = make(k);
        Params p(k);
        Stereo x = noise(6000), y = x;
        run(*a, x, p.values);
        Stereo empty;
        run(*b, empty, p.values);
        float l = 0, r = 0;
        b->process(&l, &r, 0, nullptr);
        run(*b, y, p.values);
        EXPECT_EQ(x.left, y.left) << k;
    }
}
