#include <gtest/gtest.h>

#include "docwin_support.h"

namespace {

using namespace docwin;

std::unique_ptr<quor::QuorApp> appWith(apptest::FakeClock& clock,
                                       std::vector<std::pair<std::string, quor::Sequence>> list) {
    auto app = apptest::makeApp(clock);
    loadTimelines(*app, std::move(list));
    return app;
}

TEST(Timelines, KeysSwitchesAndRenames) {
    apptest::FakeClock clock;
    // "tl2" is the first timeline's name and the second's id: the id wins.
    auto app = appWith(clock, {{"tl1", sequenceOf("tl2", {})}, {"tl2", sequenceOf("Second", {})},
                               {"tl3", sequenceOf("Second", {})}});
    EXPECT_EQ(app->timelineIdOf("tl2"), "tl2");
    EXPECT_EQ(app->timelineIdOf("Second"), "tl2");
    EXPECT_EQ(app->timelineIdOf("nothing"), "");

    app->docwin.compoundStack.push_back({"tl0", "c1", "tl1"});
    EXPECT_EQ(app->switchTimeline("tl1", "test"), "\"tl2\" is open already");
    EXPECT_EQ(app->docwin.compoundStack.size(), 1u);
    EXPECT_EQ(app->switchTimeline("nowhere", "test"), "no timeline nowhere");

    EXPECT_EQ(app->switchTimeline("tl3", "test"), "opened \"Second\" (tl3)");
    EXPECT_EQ(app->status.text, "Timeline Second");
    EXPECT_TRUE(app->docwin.compoundStack.empty());

    struct Rename {
        const char* name;
        const char* result;
    };
    const Rename renames[] = {
        {"Second", "\"Second\" already"},
        {"  Second  ", "\"Second\" already"},
        {"   ", "a timeline's name is not empty"},
        {" Third\t", "timeline tl3 renamed \"Third\t\""},
    };
    for (const Rename& r : renames) EXPECT_EQ(app->renameTimeline("tl3", r.name, "test"), r.result) << r.name;
    EXPECT_EQ(app->document.undoSteps.size(), 1u);
}

TEST(Timelines, NewTimelineAndItsUndoBringBackTheViewState) {
    apptest::FakeClock clock;
    auto app = appWith(clock, {{"tl1", sequenceOf("Main", {clip("c1", 0, 100)})}});
    app->playhead = 37;
    app->docwin.trackHeightScale = 2;
    app->docwin.exportMovieName = "final";

    const std::string result = app->newTimeline("test");
    EXPECT_EQ(result.rfind("New Timeline: \"", 0), 0u) << result;
    EXPECT_EQ(app->playhead, 0);
    EXPECT_EQ(app->docwin.trackHeightScale, 1);
    EXPECT_EQ(app->docwin.exportMovieName, "");

    ASSERT_TRUE(app->undo("test"));
    EXPECT_EQ(app->document.openId, "tl1");
    EXPECT_EQ(app->playhead, 37);
    EXPECT_EQ(app->docwin.trackHeightScale, 2);
    EXPECT_EQ(app->docwin.exportMovieName, "final");
}

TEST(Compound, FrameMaths) {
    struct In {
        std::int64_t sourceIn, playhead, start;
        double inner, outer;
        std::int64_t frame;
    };
    const In ins[] = {
        {0, 110, 100, 25, 25, 10},
        {5, 110, 100, 50, 25, 30},
        {0, 101, 100, 25, 50, 0},   // 0.5 ties to even
        {0, 103, 100, 25, 50, 2},   // 1.5 ties to even
        {0, 130, 100, 30000.0 / 1001, 25, 36},
    };
    for (const In& c : ins)
        EXPECT_EQ(quor::frameInside(c.sourceIn, c.playhead, c.start, c.inner, c.outer), c.frame) << c.playhead;

    struct Out {
        std::int64_t innerPlayhead;
        double inner, outer;
        std::int64_t start, sourceIn, length, frame;
    };
    const Out outs[] = {
        {10, 25, 25, 100, 0, 50, 110},
        {30, 50, 25, 100, 5, 50, 110},
        {500, 25, 25, 100, 0, 50, 149},  // clamped to the clip's last frame
        {0, 25, 25, 100, 20, 50, 100},   // and to its start
        {9, 25, 25, 100, 0, 0, 100},     // a clip shorter than one frame
        {1, 50, 25, 0, 0, 10, 0},        // 0.5 ties to even
    };
    for (const Out& c : outs)
        EXPECT_EQ(quor::frameOutside(c.innerPlayhead, c.inner, c.outer, c.start, c.sourceIn, c.length), c.frame)
            << c.innerPlayhead;
}

TEST(Compound, NestedClipsAndBackTwice) {
    apptest::FakeClock clock;
    auto app = appWith(clock, {{"tl1", sequenceOf("Outer", {clip("a", 100, 50, "tl2", 5)})},
                               {"tl2", sequenceOf("Middle", {clip("b", 0, 200, "tl3")}, {50, 1})},
                               {"tl3", sequenceOf("Inner", {clip("m", 0, 400)})}});
    app->playhead = 110;
    EXPECT_EQ(app->openCompoundTimeline("a", "test"), "opened \"Middle\" (tl2)");
    EXPECT_EQ(app->playhead, 30);  // 50 × (5 + 110 − 100) ÷ 25
    EXPECT_EQ(app->openCompoundTimeline("b", "test"), "opened \"Inner\" (tl3)");
    ASSERT_EQ(app->docwin.compoundStack.size(), 2u);

    EXPECT_EQ(app->backFromCompound("test"), "opened \"Middle\" (tl2)");
    EXPECT_EQ(app->backFromCompound("test"), "opened \"Outer\" (tl1)");
    EXPECT_EQ(app->document.openId, "tl1");
    EXPECT_EQ(app->playhead, 110);
    EXPECT_EQ(app->backFromCompound("test"), "no timeline it was opened from");
}

TEST(Compound, RefusalsAndKeptPlayheads) {
    apptest::FakeClock clock;
    auto app = appWith(clock, {{"tl1", sequenceOf("Outer", {clip("a", 100, 50, "tl2"), clip("p", 0, 50),
                                                            clip("gone", 200, 10, "tl9")})},
                               {"tl2", sequenceOf("Inner", {clip("m", 0, 400)})}});
    EXPECT_EQ(app->openCompoundTimeline("p", "test"), "not a timeline's clip");
    EXPECT_EQ(app->openCompoundTimeline("zz", "test"), "not a timeline's clip");
    EXPECT_EQ(app->openCompoundTimeline("gone", "test"), "no timeline tl9");
    EXPECT_EQ(app->status.text, "its timeline is not in the project any more");

    // Outside the clip, the inner timeline keeps its stored playhead.
    app->document.sequenceById("tl2")->state.set("playhead", dravkit::sequence::Json::makeInt(77));
    app->playhead = 20;
    app->openCompoundTimeline("a", "test");
    EXPECT_EQ(app->playhead, 77);

    // With the clip gone, Back keeps the outer timeline's stored playhead.
    quor::Sequence* outer = app->document.sequenceById("tl1");
    outer->tracks.front().items.erase(outer->tracks.front().items.begin());
    EXPECT_EQ(app->backFromCompound("test"), "opened \"Outer\" (tl1)");
    EXPECT_EQ(app->playhead, 20);
}

}  // namespace
