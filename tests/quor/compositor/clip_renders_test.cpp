// Clip effects renders: asked once a stack settles, retried once, let go when
// the clip leaves; the viewer's frame first.

#include <gtest/gtest.h>

#include "cadrell/effect_stack.h"
#include "cq/color/space.h"
#include "quor/cadrell/cadrell_items.h"
#include "quor/compositor/clip_render_parts.h"
#include "render_jobs_fake.h"

namespace quor::test {
namespace {

cadrell::EffectStack blurWith(double radius) {
    cadrell::EffectStack s;
    cadrell::EffectStack::Entry e;
    e.plugin = "com.example.blur";
    e.params["radius"].numbers = {radius};
    s.stack.push_back(e);
    return s;
}

ClipRenderSource movie(const std::string& path = "/media/a.mov") {
    ClipRenderSource s;
    s.path = path;
    s.name = "a.mov";
    s.width = 3840;
    s.height = 2160;
    s.frameNum = 1;
    s.frameDen = 25;
    s.duration = 60;
    return s;
}

struct Renders : ::testing::Test {
    FakeRenderJobs queue;
    FakeClock clock;
    CadrellItems items;
    FxLog log;
    cq::color::PictureColour colour;

    void SetUp() override {
        items.renderQueue = &queue;
        items.clock = clock.fn();
        items.timelineWidth = 1920;
        items.timelineHeight = 1080;
    }
    const CadrellItems::ClipRender* ask(const std::string& clip, const cadrell::EffectStack& stack,
                                        double start = 2, double length = 4,
                                        const ClipRenderSource& source = movie()) {
        return items.effectsRenderFor(clip, source, start, length, stack, "its own plugins", colour, 0);
    }
};

TEST_F(Renders, FiveQuickChangesAskOneRenderOnceTheStackSettles) {
    const auto* e = ask("c1", blurWith(1));
    ASSERT_TRUE(e);
    const int first = e->job;
    EXPECT_EQ(queue.submits, 1);
    // A slider drag: five values within 0.3 s, built every 50 ms.
    for (int i = 2; i <= 6; ++i) {
        clock.t += 0.05;
        e = ask("c1", blurWith(i));
        EXPECT_EQ(e->job, first);
        EXPECT_TRUE(items.stacksSettling());
    }
    EXPECT_FALSE(items.rendersSettled());
    while (queue.submits == 1 && clock.t < 1002) {
        clock.t += 0.05;
        e = ask("c1", blurWith(6));
    }
    EXPECT_EQ(queue.submits, 2);
    EXPECT_NE(e->job, first);
    EXPECT_NEAR(e->askedAt, 1000.25, 1e-9);  // the time of the last change
    EXPECT_FALSE(items.stacksSettling());
    EXPECT_EQ(log.count("clip c1: its stack settled after 5 change(s) (300 ms without one): its render asked once"),
              1);
    // The first job was let go: only its stack changed.
    EXPECT_EQ(queue.cancelled, std::vector<int>{first});
    // Built rarely (a gap over 0.15 s), a changed stack waits.
    clock.t += 1;
    ask("c1", blurWith(7));
    clock.t += 0.5;
    ask("c1", blurWith(7));
    EXPECT_EQ(queue.submits, 2);
}

TEST_F(Renders, ARangeOrColourChangeAsksAtOnce) {
    ask("c1", blurWith(1));
    ask("c1", blurWith(1), 3, 4);  // another range
    EXPECT_EQ(queue.submits, 2);
    colour.input = 6;  // PQ into the working space
    const auto* e = ask("c1", blurWith(1), 3, 4);
    EXPECT_EQ(queue.submits, 3);
    EXPECT_EQ(queue.byId.at(e->job).order.colorInput.space, 6);
    EXPECT_EQ(log.count("; its frames from "), 1);
}

TEST_F(Renders, RangesAndSizes) {
    const auto* e = ask("c1", blurWith(1), 2.01, 1);
    const cadrell::RenderSpec& s = queue.byId.at(e->job).order;
    EXPECT_NEAR(s.startSec, 2.0, 1e-9);  // whole frames around the clip's media
    EXPECT_NEAR(s.durationSec, 1.04, 1e-9);
    EXPECT_EQ(s.maxSize, 1920);  // fitted in the timeline
    EXPECT_NEAR(s.fps, 25, 1e-9);
    EXPECT_EQ(s.kind, cadrell::Effects);

    ClipRenderSource still = movie("/media/p.jpg");
    still.still = true;
    still.width = 800;
    still.height = 600;
    still.duration = 0;
    e = ask("c2", blurWith(1), 0, 4, still);
    const cadrell::RenderSpec& t = queue.byId.at(e->job).order;
    EXPECT_EQ(t.startSec, 0);
    EXPECT_EQ(t.durationSec, 0);
    EXPECT_GE(t.maxSize, 1600);
    EXPECT_TRUE(t.still);
    EXPECT_EQ(log.count("clip c2: com.example.blur on a.mov, the still at 1600 px"), 1);

    EXPECT_EQ(renderSideOf(10, 10, 1920, 1080), 16);
    EXPECT_EQ(renderSideOf(0, 0, 1920, 1080), 1920);
    EXPECT_EQ(renderSideOf(1280, 720, 0, 0), 0);
}

TEST_F(Renders, NothingIsAskedWithoutWhatARenderNeeds) {
    EXPECT_FALSE(ask("c1", cadrell::EffectStack{}));
    cadrell::EffectStack off = blurWith(1);
    off.off = true;
    EXPECT_FALSE(ask("c1", off));
    ClipRenderSource broken = movie();
    broken.duration = 0;
    EXPECT_FALSE(ask("c1", blurWith(1), 0, 1, broken));
    items.timelineWidth = 0;
    EXPECT_FALSE(ask("c1", blurWith(1)));
    EXPECT_EQ(queue.submits, 0);
    // The queue refuses the job: no job, asked again at the next change of key.
    items.timelineWidth = 1920;
    items.renderQueue = nullptr;
    const auto* e = ask("c1", blurWith(1));
    ASSERT_TRUE(e);
    EXPECT_EQ(e->job, -1);
    EXPECT_TRUE(items.rendersSettled());
}

TEST_F(Renders, AFailedRenderIsTriedOnceMoreThenTheClipPlaysWithoutItsPlugins) {
    const int job = ask("c1", blurWith(1))->job;
    queue.status(job).state = cadrell::Failed;
    queue.status(job).error = "the effects cache is read-only";
    const auto* e = ask("c1", blurWith(1));
    EXPECT_TRUE(e->failed);
    EXPECT_FALSE(items.rendersSettled());  // its retry is still to come
    clock.t += 4.9;
    ask("c1", blurWith(1));
    EXPECT_TRUE(queue.retried.empty());
    clock.t += 0.2;
    e = ask("c1", blurWith(1));
    EXPECT_EQ(queue.retried, std::vector<int>{job});
    EXPECT_FALSE(e->failed);
    queue.status(job).state = cadrell::Failed;
    queue.status(job).error = "the effects cache is read-only";
    clock.t += 10;
    e = ask("c1", blurWith(1));
    ask("c1", blurWith(1));
    EXPECT_TRUE(e->failed);
    EXPECT_EQ(e->retried, 1);
    EXPECT_EQ(queue.retried.size(), 1u);
    EXPECT_TRUE(items.rendersSettled());  // nothing waits for ever
    const std::vector<std::string> lines = log.take();
    const std::vector<std::string> expected = {
        "clip c1: its render failed (the effects cache is read-only): tried again in 5 s",
        "clip c1: its render tried again",
        "clip c1: its render failed again (the effects cache is read-only): the clip plays without its plugins"};
    std::vector<std::string> got;
    for (const std::string& l : lines)
        if (l.find("its render") != std::string::npos && l.find("let go") == std::string::npos) got.push_back(l);
    EXPECT_EQ(got, expected);
    // The FX editor's Render puts it back once more.
    EXPECT_TRUE(items.renderAgain("c1"));
    EXPECT_EQ(queue.status(job).state, cadrell::Queued);
    EXPECT_FALSE(items.renderAgain("c1"));
}

TEST_F(Renders, ACancelledJobIsPutBackAndProgressIsFollowed) {
    const int job = ask("c1", blurWith(1))->job;
    queue.status(job).state = cadrell::Cancelled;
    ask("c1", blurWith(1));
    EXPECT_EQ(queue.status(job).state, cadrell::Queued);
    EXPECT_EQ(log.count("clip c1: its render key1 wanted again: queued"), 1);
    queue.status(job).state = cadrell::Rendering;
    queue.status(job).progress = 0.55;
    const auto* e = ask("c1", blurWith(1));
    EXPECT_DOUBLE_EQ(e->progress, 0.55);
    EXPECT_DOUBLE_EQ(items.renderProgress(job), 0.55);
    EXPECT_EQ(log.count("clip c1: rendering 50 %"), 1);
    EXPECT_EQ(log.count("clip c1: rendering 25 %"), 0);  // quarters passed over are not logged
    queue.status(job).state = cadrell::Ready;
    e = ask("c1", blurWith(1));
    EXPECT_TRUE(e->done);
    EXPECT_EQ(e->outputPath, "/cache/effects/render1.mov");
    EXPECT_TRUE(items.rendersSettled());
}

TEST_F(Renders, ARemovedClipsJobIsCancelledUnlessShared) {
    const int job = ask("c1", blurWith(1))->job;
    EXPECT_EQ(ask("c2", blurWith(1))->job, job);  // the same render
    items.keepRenders({"c2"});
    EXPECT_TRUE(queue.cancelled.empty());
    EXPECT_FALSE(items.effectsRenderOf("c1"));
    items.keepRenders({});
    EXPECT_EQ(queue.cancelled, std::vector<int>{job});
    EXPECT_EQ(log.count("clip c2: its render key1 let go (no longer what it applies)"), 1);
    // A done job is not cancelled.
    const int other = ask("c3", blurWith(2))->job;
    queue.status(other).state = cadrell::Ready;
    items.keepRenders({});
    EXPECT_EQ(queue.cancelled.size(), 1u);
}

TEST_F(Renders, AClipWaitingForItsStabilizedSourceAsksNothing) {
    items.stabilizedInputOf = [](const std::string&, double, double) {
        CadrellItems::StabilizedInput s;
        s.state = 1;
        return s;
    };
    const auto* e = ask("c1", blurWith(1));
    EXPECT_EQ(e->key, "waiting");
    EXPECT_EQ(queue.submits, 0);
    EXPECT_EQ(items.rendersWaiting(), 1);
    EXPECT_FALSE(items.rendersSettled());
    items.stabilizedInputOf = [](const std::string&, double, double) {
        CadrellItems::StabilizedInput s;
        s.state = 2;
        s.path = "/cache/stab/a.mov";
        s.start = 1.52;
        s.length = 10;
        return s;
    };
    e = ask("c1", blurWith(1));
    const cadrell::RenderSpec& order = queue.byId.at(e->job).order;
    EXPECT_EQ(order.source, "/cache/stab/a.mov");
    EXPECT_NEAR(order.startSec, 0.48, 1e-9);
    EXPECT_EQ(order.label, "a.mov (stabilized)");
    EXPECT_NEAR(e->start, 2.0, 1e-9);
    EXPECT_TRUE(e->stabilized);
    EXPECT_EQ(items.rendersWaiting(), 0);
}

// --- the viewer's frame first ------------------------------------------------

struct ViewerFirst : Renders {
    int job = -1;
    void SetUp() override {
        Renders::SetUp();
        job = ask("c1", blurWith(1), 0, 10)->job;  // 250 frames from 0 s
    }
};

TEST_F(ViewerFirst, ScrubbingBackRestartsARunningRenderAtMostOnceASecondAndEightTimes) {
    queue.status(job).state = cadrell::Rendering;
    queue.status(job).currentFrame = 200;
    EXPECT_EQ(items.viewerFrameFirst("c1", 4.0), 100);
    EXPECT_EQ(queue.yieldAsked.size(), 1u);
    EXPECT_EQ(queue.byId.at(job).firstFrame, 100);
    EXPECT_EQ(log.count("its render, at its frame 200, begins again from frame 100"), 1);
    clock.t += 0.5;
    items.viewerFrameFirst("c1", 3.0);
    EXPECT_EQ(queue.yieldAsked.size(), 1u);  // not twice within a second
    for (int i = 0; i < 20; ++i) {
        clock.t += 1.1;
        items.viewerFrameFirst("c1", 2.0 - i * 0.04);
    }
    EXPECT_EQ(queue.yieldAsked.size(), 8u);
    EXPECT_EQ(items.viewerJob, job);
}

TEST_F(ViewerFirst, AFrameAFewAheadComesInOrder) {
    queue.status(job).state = cadrell::Rendering;
    queue.status(job).currentFrame = 100;
    EXPECT_EQ(items.viewerFrameFirst("c1", 105 / 25.0), 105);
    EXPECT_TRUE(queue.yieldAsked.empty());
    log.take();
    // The same job and frame asked again: no line.
    items.viewerFrameFirst("c1", 105 / 25.0);
    EXPECT_TRUE(log.take().empty());
    // A frame that was already handed over needs no restart.
    clock.t += 2;
    queue.fresh[{job, 20}] = std::make_shared<cadrell::FreshFrame>();
    items.viewerFrameFirst("c1", 20 / 25.0);
    EXPECT_TRUE(queue.yieldAsked.empty());
    EXPECT_TRUE(items.freshFrameOf("c1", 20));
    EXPECT_FALSE(items.freshFrameOf("c1", 21));
}

TEST_F(ViewerFirst, AQueuedJobMovesToTheFrontAndOthersYield) {
    const int other = ask("c2", blurWith(2))->job;
    queue.status(other).state = cadrell::Rendering;
    queue.victims = {other};
    EXPECT_EQ(items.viewerFrameFirst("c1", 0.5), 12);
    EXPECT_EQ(queue.moved, std::vector<int>{job});
    EXPECT_EQ(log.count("clip c1: the viewer's frame first: its render's frame 12 of 250 (queued); the effects "
                        "render of a.mov asked to yield (the frames it made kept)"),
              1);
    items.viewerFrameFirst("c1", 0.6);
    EXPECT_EQ(queue.moved.size(), 1u);  // once a second
    // A job done, failed or of a still gives the viewer nothing.
    queue.status(job).state = cadrell::Ready;
    ask("c1", blurWith(1), 0, 10);
    EXPECT_EQ(items.viewerFrameFirst("c1", 1), -1);
}

TEST_F(ViewerFirst, TheViewersClipIsAskedFromItsFrame) {
    items.noteViewerTime("c9", 3.0);
    const int j = ask("c9", blurWith(3), 2, 4)->job;
    EXPECT_EQ(queue.byId.at(j).firstFrame, 25);
    EXPECT_EQ(items.viewerJob, j);
    EXPECT_EQ(queue.pauses, queue.resumes);
    // Many clips noted: the map starts again.
    for (int i = 0; i < 70; ++i) items.noteViewerTime("k" + std::to_string(i), 1);
    EXPECT_LE(items.viewerWants.size(), 65u);
    EXPECT_EQ(items.viewerWants.count("k69"), 1u);
}

TEST(RenderRanges, FrameOfARangeStaysInsideIt) {
    EXPECT_EQ(rangeFrameOf(2, 4, 0.04, 1), 0);
    EXPECT_EQ(rangeFrameOf(2, 4, 0.04, 3.0), 25);
    EXPECT_EQ(rangeFrameOf(2, 4, 0.04, 2.9), 22);
    EXPECT_EQ(rangeFrameOf(2, 4, 0.04, 100), 99);
    EXPECT_EQ(rangeFrameOf(2, 4, 0.04, 1e300), 99);
    EXPECT_EQ(rangeFrameOf(0, 0.04, 0.04, 5), 0);
}

}  // namespace
}  // namespace quor::test
