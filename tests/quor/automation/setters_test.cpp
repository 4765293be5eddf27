// The master and track setters as one table, without a window: what each
// argument leaves in the document, or the line that refuses it.
#include <gtest/gtest.h>

#include <functional>

#include "automation_support.h"

namespace {

namespace ds = dravkit::sequence;
using automationtest::LineTap;

double keyAt(const ds::KeyframeMap& map, const std::string& channel, std::int64_t frame) {
    auto it = map.find(channel);
    if (it == map.end()) return -999;
    for (const ds::Keyframe& k : it->second)
        if (k.frame == frame) return k.value;
    return -999;
}

struct Case {
    const char* argument;  // "master:" or "track:" and the setter's argument
    ds::Rate rate;
    bool taken;
    std::function<bool(const quor::Sequence&)> holds;  // when taken
    const char* refusal;                               // the error line's text, when refused
};

const ds::Track& bottom(const quor::Sequence& s) { return s.tracks.back(); }

TEST(Setters, EachArgumentLeavesItsValueOrItsRefusal) {
    const ds::Rate pal{25, 1}, ntsc{30000, 1001};
    const Case cases[] = {
        // Clamped, never refused for range.
        {"master:opacity=2", pal, true, [](auto& s) { return s.master.opacity == 1; }, ""},
        {"master:opacity=-1", pal, true, [](auto& s) { return s.master.opacity == 0; }, ""},
        {"master:scale=0", pal, true, [](auto& s) { return s.master.transform.scale == 0.01; }, ""},
        {"master:rotation=720", pal, true, [](auto& s) { return s.master.transform.rotationDeg == 360; }, ""},
        {"master:flip-h=yes", pal, true, [](auto& s) { return s.master.transform.flipH; }, ""},
        {"master:opacity=0.5x", pal, false, nullptr, "--master-set opacity=0.5x: opacity takes a number"},
        {"master:opacity=", pal, false, nullptr, "--master-set opacity=: opacity takes a number"},
        {"master:opacity=inf", pal, false, nullptr, "--master-set opacity=inf: opacity takes a number"},
        {"master:opacity=nan", pal, false, nullptr, "--master-set opacity=nan: opacity takes a number"},
        {"master:blend=add", pal, false, nullptr, "--master-set blend=add: no control blend"},
        {"master:grade=warm", pal, false, nullptr, "--master-set grade=warm: no control grade"},
        {"master:grade.nosuch=1", pal, false, nullptr, "--master-set grade.nosuch=1: no grade field nosuch ("},
        {"master:effects={bad", pal, false, nullptr, "--master-set effects={bad: effects: not JSON ("},
        {"master:effects=none", pal, true, [](auto& s) { return s.master.effects.kind == ds::Json::Null; }, ""},
        // Keyframes: the frame from @2, 2s and 50f; 2.5 s at 30000/1001 is frame 75.
        {"track:T1:opacity=0.25@2", pal, true, [](auto& s) { return keyAt(bottom(s).keyframes, "opacity", 50) == 0.25; }, ""},
        {"track:T1:opacity=0.25@2s", pal, true, [](auto& s) { return keyAt(bottom(s).keyframes, "opacity", 50) == 0.25; }, ""},
        {"track:T1:opacity=0.25@50f", ntsc, true, [](auto& s) { return keyAt(bottom(s).keyframes, "opacity", 50) == 0.25; }, ""},
        {"track:T1:opacity=0.25@2.5", ntsc, true, [](auto& s) { return keyAt(bottom(s).keyframes, "opacity", 75) == 0.25; }, ""},
        // Stored to the channel's precision, halves away from zero, clamped.
        {"track:T1:opacity=0.555@0", pal, true, [](auto& s) { return keyAt(bottom(s).keyframes, "opacity", 0) == 0.56; }, ""},
        {"master:volume=-3.25@0", pal, true, [](auto& s) { return keyAt(s.master.keyframes, "volumeDb", 0) == -3.3; }, ""},
        {"master:volume=20@0", pal, true, [](auto& s) { return keyAt(s.master.keyframes, "volumeDb", 0) == 12; }, ""},
        {"track:T1:volumeDb=-6@2", pal, true, [](auto& s) { return keyAt(bottom(s).keyframes, "volumeDb", 50) == -6; }, ""},
        {"track:T1:volumeDb=-6", pal, false, nullptr, "--track-set T1:volumeDb=-6: no control volumeDb ("},
        {"track:T1:scale=2@1", pal, false, nullptr, "--track-set T1:scale=2@1: scale@: only opacity, volume and pan animate"},
        {"track:T1:opacity=@1", pal, false, nullptr, "--track-set T1:opacity=@1: opacity takes a number before @"},
        {"track:T1:opacity=1@-1", pal, false, nullptr, "--track-set T1:opacity=1@-1: opacity@: a time ("},
        {"track:T1:opacity=1@1e300", pal, false, nullptr, "--track-set T1:opacity=1@1e300: opacity@: a time ("},
        // The switches take a word and never "@"; other values holding "@" are keyframes first.
        {"track:T1:mute=1@2", pal, false, nullptr, "--track-set T1:mute=1@2: on or off"},
        {"track:T1:lock=maybe", pal, false, nullptr, "--track-set T1:lock=maybe: on or off"},
        {"track:T1:lock=on", pal, true, [](auto& s) { return bottom(s).locked; }, ""},
        {"track:T1:name=a@b", pal, false, nullptr, "--track-set T1:name=a@b: name@: only opacity, volume and pan animate"},
        {"track:T3:solo=yes", pal, true, [](auto& s) { return s.tracks.front().solo; }, ""},
        {"track:T9:mute=on", pal, false, nullptr, "--track-set T9:mute=on: no track T9"},
        // Names trimmed; the default name clears it; blend is case-sensitive.
        {"track:T1:name=  Intro \t", pal, true, [](auto& s) { return bottom(s).name == "Intro"; }, ""},
        {"track:T1:name=Track 1", pal, true, [](auto& s) { return bottom(s).name.empty(); }, ""},
        {"track:T1:blend=Add", pal, false, nullptr, "--track-set T1:blend=Add: no blend Add (normal, add"},
        {"track:T1:blend=add", pal, true, [](auto& s) { return bottom(s).blend == "add"; }, ""},
        {"track:T1:volume=loud", pal, false, nullptr, "--track-set T1:volume=loud: volume in dB"},
        {"track:T1:volume=-99", pal, true, [](auto& s) { return bottom(s).volumeDb == -60; }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argument);
        apptest::FakeClock clock;
        auto app = apptest::makeApp(clock);
        automationtest::loadThreeTracks(*app, c.rate);
        const std::size_t stepsBefore = app->document.undoSteps.size();
        LineTap tap;
        const std::string text = c.argument;
        const bool master = text.rfind("master:", 0) == 0;
        const std::string argument = text.substr(master ? 7 : 6);
        const bool taken = master ? app->applyMasterSet(argument) : app->applyTrackSet(argument);
        ASSERT_EQ(taken, c.taken);
        if (taken) {
            EXPECT_TRUE(c.holds(app->document.live));
            EXPECT_EQ(app->document.undoSteps.size(), stepsBefore + 1);
        } else {
            EXPECT_TRUE(tap.holds(std::string("error: ") + c.refusal)) << (tap.lines().empty() ? "" : tap.lines().back());
            EXPECT_EQ(app->document.undoSteps.size(), stepsBefore);
        }
    }
}

TEST(Setters, KeysOfOneChannelReplaceAtTheirFrameAndStayInOrder) {
    apptest::FakeClock clock;
    auto app = apptest::makeApp(clock);
    automationtest::loadThreeTracks(*app);
    for (const char* a : {"T1:pan=0.5@4", "T1:pan=0.1@2", "T1:pan=-0.2@4"}) ASSERT_TRUE(app->applyTrackSet(a));
    const auto& keys = app->document.live.tracks.back().keyframes.at("pan");
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[0].frame, 50);
    EXPECT_EQ(keys[1].frame, 100);
    EXPECT_EQ(keys[1].value, -0.2);
    // A static pan leaves the keys as they are.
    ASSERT_TRUE(app->applyTrackSet("T1:pan=1"));
    EXPECT_EQ(app->document.live.tracks.back().keyframes.at("pan").size(), 2u);
}

TEST(Setters, ColourOnATrackChangesNothingAndMakesNoStep) {
    apptest::FakeClock clock;
    auto app = apptest::makeApp(clock);
    automationtest::loadThreeTracks(*app);
    const std::size_t steps = app->document.undoSteps.size();
    LineTap tap;
    EXPECT_TRUE(app->applyTrackSet("T2:color=red"));
    EXPECT_EQ(app->document.undoSteps.size(), steps);
    EXPECT_TRUE(tap.holds("tracks have no colour"));
}

TEST(Setters, AGradeFieldIsWrittenIntoTheOutputsGradeAndGradeNoneRemovesIt) {
    apptest::FakeClock clock;
    auto app = apptest::makeApp(clock);
    automationtest::loadThreeTracks(*app);
    ASSERT_TRUE(app->applyMasterSet("grade.exposure=0.5"));
    EXPECT_NE(app->document.live.master.grade.kind, ds::Json::Null);
    ASSERT_TRUE(app->applyMasterSet("grade=none"));
    EXPECT_EQ(app->document.live.master.grade.kind, ds::Json::Null);
}

}  // namespace
