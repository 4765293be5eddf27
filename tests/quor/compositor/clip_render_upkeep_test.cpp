// The per-frame upkeep of clip effects renders and the covered-layer rule.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "cadrell/media_pool.h"
#include "dravkit/sequence/json.h"
#include "layers_fixture.h"
#include "quor/effects/fx_pass.h"
#include "render_jobs_fake.h"

namespace quor::test {
namespace {

ds::Json glowJson() {
    ds::Json value;
    std::string error;
    EXPECT_TRUE(ds::Json::parse(R"([{"plugin": "com.example.glow", "params": {"amount": 0.5}}])", value, error))
        << error;
    return value;
}

ds::Item glowClip(const std::string& id, std::int64_t start, const std::string& path) {
    ds::Item item = clipItem(id, start, 50, path);
    item.clip.effects = glowJson();
    return item;
}

struct Upkeep : ::testing::Test {
    KnownMedia media;
    FakeRenderJobs queue;
    FakeClock clock;
    CadrellItems items;
    Compositor compositor{media.services()};
    FxLog log;
    ds::Sequence timeline;

    void SetUp() override {
        media.video("/media/a.mov");
        media.video("/media/b.mov");
        items.renderQueue = &queue;
        items.clock = clock.fn();
        items.timelineWidth = 1920;
        items.timelineHeight = 1080;
        ds::Item plain = clipItem("c3", 100, 50, "/media/a.mov");
        timeline = timelineOf({trackOf("t1", {glowClip("c1", 0, "/media/a.mov"), glowClip("c2", 50, "/media/b.mov"), plain})});
    }
    bool keep() {
        compositor.keepClipRenders(timeline, "/project", items);
        return compositor.allClipRendersReady;
    }
    // A source the pool is asked to read: status 0 until the pool applies its result.
    std::int32_t unread(const std::string& path) {
        std::string error;
        return media.known[path] = media.pool.addFile(path, error);
    }
};

TEST_F(Upkeep, MadeRendersAreReadyAndAClipStillProbedHoldsTheWait) {
    queue.doneOnSubmit = true;
    EXPECT_TRUE(keep());
    EXPECT_EQ(queue.submits, 2);  // the clip without plug-ins asks nothing
    ASSERT_TRUE(items.effectsRenderOf("c1"));
    EXPECT_FALSE(items.effectsRenderOf("c3"));
    media.video(items.effectsRenderOf("c1")->outputPath);
    EXPECT_TRUE(keep());
    // A made movie the pool is still reading holds the wait.
    unread(items.effectsRenderOf("c2")->outputPath);
    EXPECT_FALSE(keep());
    media.known.erase(items.effectsRenderOf("c2")->outputPath);
    EXPECT_TRUE(keep());
    timeline.tracks[0].items.push_back(glowClip("c4", 150, "/media/new.mov"));
    unread("/media/new.mov");
    EXPECT_FALSE(keep());
    EXPECT_FALSE(items.effectsRenderOf("c4"));  // nothing asked before the source is read
}

TEST_F(Upkeep, AMadeRenderIsAskedAgainWhenItsClipChanges) {
    queue.doneOnSubmit = true;
    keep();
    keep();
    EXPECT_EQ(queue.submits, 2);
    const int made = items.effectsRenderOf("c1")->job;
    struct Case {
        const char* what;
        void (*change)(ds::Item&);
    };
    const Case cases[] = {
        {"its plug-in's value", [](ds::Item& i) { i.clip.effects.elements[0].find("params")->set("amount", ds::Json::makeNumber(0.7)); }},
        {"its in-point", [](ds::Item& i) { i.clip.in += 5; }},
        {"its length", [](ds::Item& i) { i.duration -= 5; }},
        {"its source", [](ds::Item& i) { i.clip.source.path = "/media/b.mov"; }},
    };
    for (const Case& c : cases) {
        const int before = items.effectsRenderOf("c1")->job;
        c.change(timeline.tracks[0].items[0]);
        for (int frame = 0; frame < 5; ++frame) {  // a changed stack settles first
            clock.t += 0.1;
            keep();
        }
        EXPECT_NE(items.effectsRenderOf("c1")->job, before) << c.what;
    }
    EXPECT_NE(items.effectsRenderOf("c1")->job, made);
    // The timeline's size changes every render's size.
    const int c2 = items.effectsRenderOf("c2")->job;
    items.timelineWidth = 1280;
    items.timelineHeight = 720;
    keep();
    EXPECT_NE(items.effectsRenderOf("c2")->job, c2);
}

TEST_F(Upkeep, AMovieThePoolCannotReadPlaysWithoutItsPlugins) {
    queue.doneOnSubmit = true;
    timeline.tracks[0].items.push_back(glowClip("c4", 150, "/media/broken.mov"));
    const std::int32_t broken = unread("/media/broken.mov");
    for (int i = 0; i < 500 && media.pool.source(broken)->status == 0; ++i) {
        media.pool.update(0, 0);  // the test pool has no decoder: it fails
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(media.pool.source(broken)->status, 2);
    EXPECT_TRUE(keep());
    EXPECT_FALSE(items.effectsRenderOf("c4"));
}

TEST_F(Upkeep, ARenderFailingTwiceStopsTheWaitAndRemovedClipsAreLetGo) {
    EXPECT_FALSE(keep());  // queued
    const int job = items.effectsRenderOf("c1")->job;
    queue.status(job).state = cadrell::Failed;
    queue.status(job).error = "the effects cache is read-only";
    queue.status(items.effectsRenderOf("c2")->job).state = cadrell::Ready;
    EXPECT_FALSE(keep());  // its retry is due in 5 s
    clock.t += 6;
    EXPECT_FALSE(keep());
    queue.status(job).state = cadrell::Failed;
    EXPECT_TRUE(keep());
    EXPECT_TRUE(items.effectsRenderOf("c1")->failed);
    // c2 removed: its render is let go at the next frame; a done job is not cancelled.
    timeline.tracks[0].items.erase(timeline.tracks[0].items.begin() + 1);
    keep();
    EXPECT_FALSE(items.effectsRenderOf("c2"));
    EXPECT_TRUE(queue.cancelled.empty());
    timeline.tracks[0].items.push_back(glowClip("c5", 200, "/media/b.mov"));
    timeline.tracks[0].items.back().clip.in = 10;
    keep();
    const int queued = items.effectsRenderOf("c5")->job;
    timeline.tracks[0].items.pop_back();
    keep();
    EXPECT_EQ(queue.cancelled, std::vector<int>{queued});
}

TEST_F(Upkeep, NestedTimelinesAreWalkedAndRegionsCount) {
    ds::Sequence inner = timelineOf({trackOf("n1", {glowClip("in1", 0, "/media/b.mov")})});
    ds::Item nest = clipItem("nest", 300, 50, "");
    nest.clip.timeline = "inner";
    timeline.tracks[0].items.push_back(nest);
    compositor.timelineById = [&](const std::string& id) { return id == "inner" ? &inner : nullptr; };
    ds::Item region = clipItem("r1", 100, 20, "");
    region.kind = ds::ItemKind::fxregion;
    region.fx.effects = glowJson();
    timeline.tracks.insert(timeline.tracks.begin(), trackOf("t0", {region}));
    keep();
    EXPECT_TRUE(items.effectsRenderOf("in1"));
    ASSERT_TRUE(items.effectsRenderOf("c3"));  // under the region
    EXPECT_EQ(log.count("clip c3: com.example.glow on a.mov, 0.000-2.000 s at 1920 px (region r1)"), 1);
}

// --- clips shown from their renders -----------------------------------------

struct ShownRenders : Upkeep {
    void SetUp() override {
        Upkeep::SetUp();
        compositor.services.viewerFrameHint = [this](const std::string& k, double t) { items.noteViewerTime(k, t); };
        compositor.services.viewerFrameFirst = [this](const std::string& k, double t) {
            return items.viewerFrameFirst(k, t);
        };
    }
    // The viewer's frame, or an export's.
    Layer at(std::int64_t frame, bool exported = false) {
        const std::vector<Layer> layers =
            compositor.compositeFrame(timeline, "/project", items, frame, true, exported, true);
        EXPECT_EQ(layers.size(), 1u);
        return layers.empty() ? Layer{} : layers[0];
    }
    int jobOf(const std::string& clip) { return items.effectsRenderOf(clip)->job; }
};

TEST_F(ShownRenders, AClipPlaysFromItsMadeRenderOnceThePoolHasReadIt) {
    keep();
    const int job = jobOf("c1");
    EXPECT_EQ(at(10).renderState, 1);  // queued: the picture without its plug-ins
    EXPECT_EQ(at(10).mediaPath, "/media/a.mov");
    queue.status(job).state = cadrell::Ready;
    queue.status(job).progress = 1;
    keep();
    EXPECT_EQ(at(10, true).renderState, 1);  // made, not read by the pool yet
    const std::int32_t made = media.video(items.effectsRenderOf("c1")->outputPath, 1, 25, 2.0, 1920, 1080);
    for (bool exported : {false, true}) {
        const Layer shown = at(10, exported);
        EXPECT_EQ(shown.renderState, 2);
        EXPECT_EQ(shown.mediaPath, "/cache/effects/render1.mov");
        EXPECT_EQ(shown.source, made);
        EXPECT_EQ(shown.frameRef, (FrameRef{made, 10, 25, 0, 0}));  // 0.4 s into the render
        EXPECT_EQ(shown.firstFrameRef, (FrameRef{made, 0, 25, 0, 0}));
        EXPECT_NEAR(shown.mediaTime, 0.4 + 0.00005, 1e-9);
        EXPECT_EQ(shown.colour.input, shown.colour.working);  // rendered into the working space
        EXPECT_DOUBLE_EQ(shown.changedAt, items.effectsRenderOf("c1")->askedAt);
    }
    // Show effects off: the viewer shows the clip as it is, an export its render.
    compositor.showEffects = false;
    EXPECT_EQ(at(10).renderState, 0);
    EXPECT_EQ(at(10).mediaPath, "/media/a.mov");
    EXPECT_EQ(at(10, true).renderState, 2);
}

TEST_F(ShownRenders, AFailedRenderLeavesThePictureWithoutItsPlugins) {
    keep();
    queue.status(jobOf("c2")).state = cadrell::Failed;
    queue.status(jobOf("c2")).error = "no plug-in is hosted here";
    keep();
    const Layer failed = at(60);
    EXPECT_EQ(failed.renderState, 3);
    EXPECT_EQ(failed.mediaPath, "/media/b.mov");
    EXPECT_FALSE(failed.freshFrame);
    // The viewer asked nothing of a failed render.
    EXPECT_TRUE(queue.viewerFrames.empty());
}

TEST_F(ShownRenders, WhileItRendersTheViewersFrameIsHandedOver) {
    keep();
    const int job = jobOf("c1");
    queue.status(job).state = cadrell::Rendering;
    queue.status(job).progress = 0.3;
    queue.status(job).currentFrame = 3;
    Layer l = at(10);
    EXPECT_EQ(l.renderState, 1);
    EXPECT_NEAR(l.renderProgress, 0.3, 1e-9);
    EXPECT_FALSE(l.freshFrame);
    EXPECT_EQ(queue.viewerFrames.back(), (std::pair<int, int>{job, 10}));
    auto fresh = std::make_shared<cadrell::FreshFrame>();
    fresh->width = 2;
    fresh->height = 2;
    fresh->pixels.assign(16, '\x7f');
    queue.fresh[{job, 10}] = fresh;
    l = at(10);
    EXPECT_EQ(l.freshFrame, fresh);
    EXPECT_EQ(l.freshText, std::to_string(job) + "/10");
    EXPECT_EQ(l.renderFrames, 50);
    EXPECT_EQ(l.colour.input, l.colour.working);
    // An export never takes a frame handed over to the viewer.
    EXPECT_FALSE(at(10, true).freshFrame);
}

TEST_F(ShownRenders, TheRenderBeforeStandsInUntilTheNewOnesFrameIsMade) {
    queue.doneOnSubmit = true;
    keep();
    media.video(items.effectsRenderOf("c1")->outputPath, 1, 25, 2.0);
    EXPECT_EQ(at(10).renderState, 2);
    queue.doneOnSubmit = false;
    timeline.tracks[0].items[0].clip.effects.elements[0].find("params")->set("amount", ds::Json::makeNumber(0.9));
    for (int frame = 0; frame < 5; ++frame) {  // the stack settles, then a new render is asked
        clock.t += 0.1;
        keep();
    }
    ASSERT_NE(jobOf("c1"), 1);
    log.take();
    for (int i = 0; i < 2; ++i) {
        const Layer l = at(10);
        EXPECT_EQ(l.renderState, 1);
        EXPECT_TRUE(l.previousRender);
        EXPECT_EQ(l.mediaPath, "/cache/effects/render1.mov");
        EXPECT_EQ(l.label, "T1 c1 (its render before)");
    }
    EXPECT_EQ(log.count("T1 c1: its render before shown until the new one's frame is made (not the picture without "
                        "its plugins)"),
              1);
    EXPECT_FALSE(at(10, true).previousRender);  // exports wait for the new render
}

// --- the covered-layer rule --------------------------------------------------

Layer fullFrame(double scale = 1) {
    Layer l;
    l.width = 1920;
    l.height = 1080;
    l.scale = scale;
    l.cover = false;
    l.key = "full";
    return l;
}

TEST(CoveredLayers, WhatCoversTheFrame) {
    struct Case {
        const char* what;
        void (*change)(Layer&);
        bool covers;
    };
    const Case cases[] = {
        {"a full-frame clip", [](Layer&) {}, true},
        {"scaled to 0.99", [](Layer& l) { l.scale = 0.99; }, false},
        {"scaled to 1.01", [](Layer& l) { l.scale = 1.01; }, true},
        {"a smaller picture filling the frame", [](Layer& l) { l.width = 1280; l.height = 720; }, true},
        {"a 4:3 picture fitted", [](Layer& l) { l.width = 1440; }, false},
        {"a 4:3 picture covering", [](Layer& l) { l.width = 1440; l.cover = true; }, true},
        {"moved 1 % right", [](Layer& l) { l.offsetX = 1; }, false},
        {"chroma keyed", [](Layer& l) { l.fxPasses.push_back(std::make_shared<FxPass>("chroma_key")); }, false},
        {"chroma keyed on its track", [](Layer& l) {
             auto bus = std::make_shared<BusLook>();
             bus->passes.push_back(std::make_shared<FxPass>("chroma_key"));
             l.bus = bus;
         }, false},
        {"a frame escape not filling", [](Layer& l) { l.fxPasses.push_back(std::make_shared<FxPass>("frame_escape")); }, false},
        {"a frame escape filling", [](Layer& l) {
             auto p = std::make_shared<FxPass>("frame_escape");
             p->fx[12] = 1;
             l.fxPasses.push_back(p);
         }, true},
        {"with alpha", [](Layer& l) { l.hasAlpha = 1; }, false},
        {"half transparent", [](Layer& l) { l.opacity = 0.5f; }, false},
        {"screen blended", [](Layer& l) { l.blend = 2; }, false},
        {"turned", [](Layer& l) { l.rotation = 1; }, false},
        {"a still", [](Layer& l) { l.still = true; }, false},
        {"a made render", [](Layer& l) { l.renderState = 2; }, false},
        {"of no size", [](Layer& l) { l.width = 0; }, false},
    };
    for (const Case& c : cases) {
        Layer layer = fullFrame();
        c.change(layer);
        EXPECT_EQ(layer.coversFrame(1920, 1080), c.covers) << c.what;
    }
    EXPECT_FALSE(fullFrame().coversFrame(0, 1080));
}

TEST(CoveredLayers, LayersUnderTheTopmostCoveringOneAreDropped) {
    Layer clip = fullFrame(0.5);
    clip.key = "clip";
    Layer title = fullFrame();
    title.key = "title";
    title.opacity = 0.5f;
    std::vector<Layer> layers{clip, fullFrame(), title};
    EXPECT_EQ(dropCoveredLayers(layers, 1920, 1080), 1u);
    EXPECT_EQ(keysOf(layers), (std::vector<std::string>{"full", "title"}));
    // Only the bottom layer covers: nothing to drop.
    std::vector<Layer> bottom{fullFrame(), clip, title};
    EXPECT_EQ(dropCoveredLayers(bottom, 1920, 1080), 0u);
    EXPECT_EQ(bottom.size(), 3u);
    std::vector<Layer> none;
    EXPECT_EQ(dropCoveredLayers(none, 1920, 1080), 0u);
}

}  // namespace
}  // namespace quor::test
