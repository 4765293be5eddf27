// An Auto Cadrell item's layers: plan clips on the timeline, crossfades, the
// slow zoom of stills and the clips' effects renders.

#include <gtest/gtest.h>

#include <cmath>

#include "cadrell/media_pool.h"
#include "layers_fixture.h"
#include "quor/cadrell/cadrell_entry.h"
#include "quor/compositor/cadrell_layers.h"
#include "quor/compositor/clip_render_parts.h"
#include "render_jobs_fake.h"

namespace quor::test {
namespace {

cadrell::PlanClip planClip(double start, double end, std::int64_t frames) {
    cadrell::PlanClip c;
    c.startSec = start;
    c.endSec = end;
    c.lengthSec = end - start;
    c.lengthFrames = frames;
    return c;
}

struct CadrellLayers : ::testing::Test {
    KnownMedia media;
    CadrellItems items;
    Compositor compositor{media.services()};
    std::shared_ptr<CadrellEntry> entry = std::make_shared<CadrellEntry>();
    ds::Sequence timeline;

    void SetUp() override {
        const std::int32_t a = media.video("/media/a.mov");
        const std::int32_t b = media.video("/media/b.mov");
        entry->name = "Auto 1";
        entry->pool = &media.pool;
        entry->poolReading = 2;
        entry->state = CadrellEntry::kReady;
        entry->cut = true;
        entry->fps = 25;
        entry->planOffset = 0.01;
        entry->cover = true;
        // Three clips cut at 4 s and 8 s of the plan.
        entry->plan.clips = {planClip(0, 4, 100), planClip(4, 8, 100), planClip(8, 12, 100)};
        entry->plan.clipCount = 3;
        entry->assignments = {{a, 0, false}, {b, 50, false}, {a, 200, false}};
        items.entries["cad1"] = entry;
        ds::Item item = clipItem("cad1", 0, 300);
        item.kind = ds::ItemKind::cadrell;
        timeline = timelineOf({trackOf("t1", {item})});
    }
    std::vector<Layer> frame(std::int64_t f, bool clipRenders = true) {
        return compositor.compositeFrame(timeline, "/project", items, f, clipRenders, false, true);
    }
};

TEST_F(CadrellLayers, PlanClipsLieWhereThePlanCutsThem) {
    // ts(1) = round((4 - 0.01) x 25) = 100.
    EXPECT_EQ(cadrellClipStart(0, entry->plan, 0.01, 25, 1), 100);
    EXPECT_EQ(cadrellClipEnd(3, 0, 300, entry->plan, 0.01, 25, 2), 300);
    EXPECT_EQ(cadrellClipEnd(3, 0, 300, entry->plan, 0.01, 25, -1), 0);
    const std::vector<Layer> layers = frame(150);
    ASSERT_EQ(layers.size(), 1u);
    EXPECT_EQ(layers[0].key, "cad1#1");
    EXPECT_EQ(layers[0].label, "T1 cad1 clip 2");
    // Media frame 50 + 50 frames in; 25/1 at the cut's rate.
    EXPECT_EQ(layers[0].frameRef, (FrameRef{1, 100, 25, 0, 0}));
    EXPECT_EQ(layers[0].firstFrameRef, (FrameRef{1, 50, 25, 0, 0}));
    EXPECT_NEAR(layers[0].mediaTime, 0.00005 + 6.01 - 4 + 2, 1e-9);
}

TEST_F(CadrellLayers, NothingWhileThePoolIsRead) {
    entry->poolReading = 1;
    EXPECT_TRUE(frame(150).empty());
    entry->poolReading = 2;
    entry->state = 2;
    EXPECT_TRUE(frame(150).empty());
}

TEST_F(CadrellLayers, ACrossfadeShowsThePreviousClipThenTheCurrentOne) {
    entry->crossfade = 0.5;
    // 0.25 s after the cut at plan time 4 s.
    const std::vector<Layer> layers = frame(106);
    ASSERT_EQ(layers.size(), 2u);
    EXPECT_EQ(layers[0].key, "cad1#0");
    EXPECT_FLOAT_EQ(layers[0].opacity, 1.0f);
    EXPECT_LE(layers[0].frameRef.value, 0 + 100 + 1);  // holding near its last frame
    EXPECT_EQ(layers[1].key, "cad1#1");
    EXPECT_NEAR(layers[1].opacity, 0.75, 1e-6);
    // A range gives both clips' segments without mixing.
    const std::vector<Layer> range = compositor.segmentsLive(timeline, "/project", items, 95, 110);
    ASSERT_EQ(range.size(), 2u);
    EXPECT_FLOAT_EQ(range[0].opacity, 1.0f);
    EXPECT_FLOAT_EQ(range[1].opacity, 1.0f);
}

TEST_F(CadrellLayers, ASkippedClipGivesNoLayerAndTheWalkGoesOn) {
    entry->assignments[1].skip = true;
    EXPECT_TRUE(frame(150).empty());
    const std::vector<Layer> range = compositor.segmentsLive(timeline, "/project", items, 0, 299);
    EXPECT_EQ(keysOf(range), (std::vector<std::string>{"cad1#0", "cad1#2"}));
}

TEST_F(CadrellLayers, SlowZoomOfStills) {
    const KenBurns k = kenBurns(0, 0.2, 0.5);
    EXPECT_NEAR(k.scale, 1.1, 1e-12);
    EXPECT_NEAR(k.x, 0.045, 1e-12);
    EXPECT_NEAR(k.y, -0.045, 1e-12);
    const KenBurns start = kenBurns(0, 0.2, 0);
    EXPECT_EQ(start.scale, 1);
    quor::StillInfo still;
    still.width = 4000;
    still.height = 3000;
    entry->assignments[0].source = media.pool.addRemoved("/media/p.jpg", false, {}, still);
    entry->slowZoom = true;
    entry->zoomAmount = 0.2;
    entry->planOffset = 0;
    const std::vector<Layer> layers = frame(50);  // halfway through clip 0
    ASSERT_EQ(layers.size(), 1u);
    EXPECT_TRUE(layers[0].still);
    EXPECT_NEAR(layers[0].zoom, 1.1, 1e-9);
    EXPECT_NEAR(layers[0].panX, 0.045, 1e-9);
    EXPECT_NEAR(layers[0].maxZoom, 1.2, 1e-9);
}

TEST_F(CadrellLayers, AClipShowsItsMadeEffectsRender) {
    const std::int32_t made = media.video("/cache/effects/r1.mov", 1, 25, 4.04);
    PlanClipRenderRecord record;
    record.job = 7;
    record.start = 2.0;
    record.length = 4.04;
    record.poolIndex = made;
    entry->clipRenderRecords[1] = record;
    std::vector<Layer> layers = frame(150);
    ASSERT_EQ(layers.size(), 1u);
    EXPECT_EQ(layers[0].renderState, 2);
    EXPECT_EQ(layers[0].mediaPath, "/cache/effects/r1.mov");
    // Media time 4.01 s of the source is 2.01 s into the render: frame 50.
    EXPECT_EQ(layers[0].frameRef, (FrameRef{made, 50, 25, 0, 0}));
    EXPECT_NEAR(layers[0].mediaTime, 2.01 + 0.00005, 1e-9);
    EXPECT_EQ(layers[0].colour.input, layers[0].colour.working);
    // With Show effects off the picture goes without its plug-ins.
    layers = frame(150, false);
    EXPECT_EQ(layers[0].renderState, 0);
    EXPECT_EQ(layers[0].mediaPath, "/media/b.mov");
    // Not made yet: pending, or failed.
    entry->clipRenderRecords[1].poolIndex = -1;
    EXPECT_EQ(frame(150)[0].renderState, 1);
    entry->clipRenderRecords[1].failed = true;
    EXPECT_EQ(frame(150)[0].renderState, 3);
}

TEST(CadrellRates, StandardRatesAreFractions) {
    struct Case {
        double fps;
        std::int64_t num, den;
    };
    for (const Case& c : {Case{23.98, 24000, 1001}, Case{23.976, 24000, 1001}, Case{29.97, 30000, 1001},
                          Case{59.94, 60000, 1001}, Case{25, 25, 1}, Case{12.4, 12, 1}, Case{12.5, 13, 1},
                          Case{std::nan(""), 25, 1}, Case{-3, 1, 1}}) {
        std::int64_t num = 0, den = 0;
        rationalRateOf(c.fps, num, den);
        EXPECT_EQ(num, c.num) << c.fps;
        EXPECT_EQ(den, c.den) << c.fps;
    }
}

// --- plan clips' renders -----------------------------------------------------

struct PlanRenders : CadrellLayers {
    FakeRenderJobs queue;
    FakeClock clock;
    FxLog log;

    void SetUp() override {
        CadrellLayers::SetUp();
        items.renderQueue = &queue;
        items.clock = clock.fn();
        items.timelineWidth = 1920;
        items.timelineHeight = 1080;
        items.pluginUnavailable = [](const std::string&) { return std::string(); };
        cadrell::EffectStack::Entry glow;
        glow.plugin = "com.example.glow";
        entry->stack.stack.push_back(glow);
    }
};

TEST_F(PlanRenders, SixtyClipsLogTheFirstThreeAndEveryTwentyFifth) {
    entry->fps = 23.98;
    entry->plan.clips.clear();
    entry->assignments.clear();
    for (int i = 0; i < 60; ++i) {
        entry->plan.clips.push_back(planClip(i, i + 1, 24));
        entry->assignments.push_back({0, i * 24, false});
    }
    entry->plan.clipCount = 60;
    items.planClipRenders(*entry, "its clips assigned");
    EXPECT_EQ(queue.pauses, 1);
    EXPECT_EQ(queue.resumes, 1);
    std::vector<std::string> clips;
    for (const std::string& line : log.take())
        if (line.rfind("Auto 1 clip ", 0) == 0) clips.push_back(line.substr(0, line.find(':')));
    EXPECT_EQ(clips, (std::vector<std::string>{"Auto 1 clip 1", "Auto 1 clip 2", "Auto 1 clip 3", "Auto 1 clip 25",
                                               "Auto 1 clip 50"}));
    EXPECT_EQ(entry->rendersAsked, 60);
    // Frame 24 of 24000/1001 is 1.001 s in: from the 25 fps source's frame holding it.
    const cadrell::RenderSpec& order = queue.byId.at(entry->clipRenderRecords.at(1).job).order;
    EXPECT_NEAR(order.startSec, 1.0, 1e-9);
    EXPECT_NEAR(order.durationSec, 1.04, 1e-9);
    EXPECT_EQ(order.kind, cadrell::Effects);
}

TEST_F(PlanRenders, APlugInTheHostLacksIsLoggedOnceAndAsksNoRender) {
    items.pluginUnavailable = {};  // the platform's host: none is hosted
    items.planClipRenders(*entry, "its clips assigned");
    items.planClipRenders(*entry, "again");
    EXPECT_EQ(queue.submits, 0);
    EXPECT_EQ(log.count("the clips with it play without their effects"), 1);
    EXPECT_EQ(log.count("com.example.glow: "), 1);
    EXPECT_EQ(log.count("Auto 1: 3 clip(s) with effects, 0 render(s) asked (again)"), 1);
}

TEST_F(PlanRenders, ReplanningKeepsItsJobsAndCancelsThoseThatLeft) {
    queue.doneOnSubmit = true;
    items.planClipRenders(*entry, "its clips assigned");
    EXPECT_EQ(entry->rendersInCache, 3);
    const std::int32_t pooled = entry->clipRenderRecords.at(0).poolIndex;
    EXPECT_GE(pooled, 0);
    // Shown from once the pool has read it (the test pool has no decoder).
    EXPECT_EQ(items.videoSourceAt(*entry, 0), -1);
    EXPECT_EQ(log.count("Auto 1 clip 1: com.example.glow on a.mov, 0.000-4.000 s; hash key1 (in cadrell's cache)"), 1);
    const std::map<std::int32_t, PlanClipRenderRecord> before = entry->clipRenderRecords;
    items.planClipRenders(*entry, "again");
    EXPECT_EQ(entry->clipRenderRecords.at(0).job, before.at(0).job);
    EXPECT_EQ(entry->clipRenderRecords.at(0).poolIndex, pooled);
    // Clip 3 leaves the plan while its render runs.
    queue.status(before.at(2).job).state = cadrell::Rendering;
    entry->assignments[2].skip = true;
    items.planClipRenders(*entry, "recut");
    EXPECT_EQ(queue.cancelled, std::vector<int>{before.at(2).job});
    // A timeline clip sharing a plan clip's job does not let it go.
    EXPECT_EQ(entry->clipRenderRecords.count(2), 0u);
}

TEST_F(PlanRenders, AClipWaitingForItsStabilizedSourceIsCounted) {
    items.stabilizedInputOf = [](const std::string& path, double, double) {
        CadrellItems::StabilizedInput s;
        s.state = path == "/media/b.mov" ? 1 : 0;
        return s;
    };
    items.planClipRenders(*entry, "its clips assigned");
    EXPECT_EQ(items.rendersWaiting(), 1);
    EXPECT_EQ(log.count("Auto 1: 3 clip(s) with effects, 2 render(s) asked (its clips assigned), 0 in cadrell's "
                        "cache, fitted in the timeline's 1920x1080; 1 waiting for their source's stabilized render"),
              1);
}

TEST_F(PlanRenders, AMovieThePoolCannotAddLeavesTheClipOnItsSource) {
    queue.doneOnSubmit = true;
    items.planClipRenders(*entry, "its clips assigned");
    const std::int32_t job = entry->clipRenderRecords.at(1).job;
    queue.status(job).output = "/cache/effects/render.partial";
    entry->clipRenderRecords.at(1).poolIndex = -1;
    items.clipRenderDone(*entry, 1, job + 100, "/cache/effects/other.mov");  // another job's: ignored
    EXPECT_EQ(entry->clipRenderRecords.at(1).poolIndex, -1);
    items.clipRenderDone(*entry, 1, job, "/cache/effects/render.partial");
    EXPECT_EQ(entry->clipRenderRecords.at(1).poolIndex, -1);
    EXPECT_EQ(log.count("render /cache/effects/render.partial: "), 1);
    EXPECT_EQ(items.videoSourceAt(*entry, 1), -1);
    const std::vector<Layer> layers = frame(150);
    ASSERT_EQ(layers.size(), 1u);
    EXPECT_EQ(layers[0].mediaPath, "/media/b.mov");
    EXPECT_EQ(layers[0].renderState, 1);
}

TEST_F(PlanRenders, ARenderReadsItsSourceAsItsMetadataSaysWhenItemsAreColourManaged) {
    quor::sound::MediaInfo info = KnownMedia::videoFacts(1, 25, 100, 3840, 2160);
    info.captureGamma = "s-log3-cine";
    info.capturePrimaries = "s-gamut3.cine";
    info.fullRange = true;
    const std::int32_t camera = media.movie("/media/camera.mov", info);
    entry->assignments[0].source = camera;
    items.itemOutputSpace = 2;
    items.planClipRenders(*entry, "its clips assigned");
    const cadrell::RenderSpec& plain = queue.byId.at(entry->clipRenderRecords.at(0).job).order;
    EXPECT_EQ(plain.colorInput.space, 0);  // as decoded
    EXPECT_EQ(plain.colorInput.fullRange, 0);
    EXPECT_EQ(plain.workingSpace, 2);

    items.itemColourManaged = true;
    items.planClipRenders(*entry, "colour managed");
    const cadrell::RenderSpec& managed = queue.byId.at(entry->clipRenderRecords.at(0).job).order;
    EXPECT_EQ(managed.colorInput.space, 3);  // S-Log3 / S-Gamut3.Cine
    EXPECT_EQ(managed.colorInput.fullRange, 1);
    EXPECT_EQ(managed.colorInput.gamutSpace, -1);
    EXPECT_FALSE(managed.colorInput.lut);
    // An untagged source reads as Rec.709.
    EXPECT_EQ(queue.byId.at(entry->clipRenderRecords.at(1).job).order.colorInput.space, 0);
}

}  // namespace
}  // namespace quor::test
