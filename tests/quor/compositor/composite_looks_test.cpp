// The looks a composite render draws with, and the small look-ups on jobs.

#include <gtest/gtest.h>

#include <functional>

#include "quor/app/quor_app.h"
#include "quor/compositor/composite_looks.h"

namespace quor {
namespace {

TEST(CompositeLooks, BusKeepsItsGradeAndPassesWithoutPlacement) {
    struct Case {
        const char* look;
        std::function<void(BusLook&)> edit;
        bool kept;
    };
    const Case cases[] = {
        {"neutral", [](BusLook&) {}, false},
        {"moved", [](BusLook& b) { b.offsetX = 10; }, false},
        {"faded, screened", [](BusLook& b) { b.opacity = 0.5f, b.blend = 2; }, false},
        {"graded, moved, faded",
         [](BusLook& b) { b.grade.exposure = 1, b.offsetX = 10, b.scale = 2, b.rotation = 5, b.opacity = 0.5f; },
         true},
    };
    EXPECT_EQ(busLookForComposite(nullptr), nullptr);
    for (const Case& c : cases) {
        auto look = std::make_shared<BusLook>();
        look->id = "t2";
        c.edit(*look);
        const BusLookPtr out = busLookForComposite(look);
        ASSERT_EQ(out != nullptr, c.kept) << c.look;
        if (!out) continue;
        EXPECT_EQ(out->grade.exposure, 1) << c.look;
        EXPECT_EQ(out->id, "t2");
        EXPECT_EQ(out->opacity, 1);
        EXPECT_EQ(out->blend, 0);
        EXPECT_TRUE(out->identityTransform()) << c.look;
    }
}

TEST(CompositeLooks, NestLooksCopiedOncePerFrameUpTheChain) {
    auto graded = std::make_shared<BusLook>();
    graded->grade.exposure = 1;
    graded->opacity = 0.5f;
    auto outer = std::make_shared<NestLook>();
    outer->id = "outer";
    outer->trackBus = graded;
    auto inner = std::make_shared<NestLook>();
    inner->id = "inner";
    inner->parent = outer;
    inner->trackBus = graded;

    CompositeNestLooks looks;
    const NestLookPtr copy = looks.copy(inner);
    EXPECT_EQ(looks.copy(inner), copy);
    EXPECT_NE(copy, inner);
    EXPECT_EQ(copy->parent, looks.copy(outer));
    EXPECT_NE(copy->parent, outer);
    EXPECT_EQ(copy->trackBus, graded);  // a nest inside a nest keeps its bus as it is
    EXPECT_EQ(copy->parent->trackBus->opacity, 1);
    EXPECT_EQ(copy->parent->trackBus->grade.exposure, 1);
    EXPECT_EQ(looks.copy(nullptr), nullptr);
}

TEST(CompositeLookups, JobKeysLabelsAndSpanTexts) {
    struct Case {
        const char* owner;
        const char* name;
        std::int64_t frame;
        const char* key;
        const char* label;
        const char* span;
    };
    const Case cases[] = {
        {"master", "the timeline", -1, "master#200", "the timeline", "its composite 200-300"},
        {"t5/master", "Intro", 240, "t5/master@240", "Intro", "its composite, the viewer's frame 240"},
        {"t5/t2", "Intro T2", -1, "t5/t2#200", "track Intro T2", "its composite 200-300"},
        {"t2master", "T2", -1, "t2master#200", "track T2", "its composite 200-300"},
    };
    for (const Case& c : cases) {
        QuorApp::CompositeJob job;
        job.owner = c.owner;
        job.name = c.name;
        job.start = 200;
        job.end = 300;
        job.frame = c.frame;
        EXPECT_EQ(QuorApp::compositeJobKey(job), c.key);
        EXPECT_EQ(QuorApp::compositeJobLabel(job), c.label);
        EXPECT_EQ(QuorApp::compositeJobSpanText(job), c.span);
    }
}

TEST(CompositeLookups, FirstWaitingLayerNamesTheWait) {
    Layer plain, first, second;
    plain.label = "a.mov";
    first.label = "b.mov";
    first.waitsForComposite = "t3#0";
    second.label = "c.mov";
    second.waitsForComposite = "t4#0";
    std::string wait;
    for (const Layer* layer : {&plain, &first, &second}) QuorApp::noteCompositeWait(wait, *layer);
    EXPECT_EQ(wait, "the composite t3#0 (b.mov)");
}

}  // namespace
}  // namespace quor
