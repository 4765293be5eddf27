// The composite driver in a window with a GPU: spans written to ProRes in a
// scratch render cache, their effects renders through a fake queue, the
// viewer's frame first, and what stops or fails a composite.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>

#include "cadrell/render_spec.h"
#include "cq/gpu/gpu.h"
#include "cq/gpu/vg_context.h"
#include "dravkit/sequence/records.h"
#include "quor/app/quor_app.h"
#include "quor/compositor/composite_driver.h"
#include "quor/export/exporter.h"
#include "tests/quor/app/app_test_support.h"
#include "tests/quor/compositor/layers_fixture.h"
#include "tests/quor/compositor/render_jobs_fake.h"
#include "tests/quor/export/export_support.h"

namespace quor {
namespace {

namespace ds = dravkit::sequence;
namespace fs = std::filesystem;
using testing::commandOutput;
using testing::LogLines;
using testing::ScratchFolder;

// A render queue that renders nothing: the test says how each job ends.
// Each submit is a new job, and the calls are kept in their order.
class FakeQueue final : public test::FakeRenderJobs {
public:
    explicit FakeQueue(std::string folder) { rootFolder = std::move(folder); }
    int submit(const cadrell::RenderSpec& request) override {
        submitted.push_back(request);
        const int id = int(submitted.size()) + 6;
        status[id] = RenderJobStatus{};
        return id;
    }
    bool statusOf(int id, RenderJobStatus& out) const override {
        auto it = status.find(id);
        if (it == status.end()) return false;
        out = it->second;
        return true;
    }
    void pause() override { calls += "pause "; }
    void resume() override { calls += "resume "; }
    void moveToFront(int id) override { calls += "front " + std::to_string(id) + " "; }
    std::vector<int> preemptFor(int id, double threshold) override {
        calls += "preempt " + std::to_string(id) + " " + std::to_string(threshold).substr(0, 4) + " ";
        return {};
    }
    void retry(int id) override { calls += "retry " + std::to_string(id) + " "; }
    void cancel(int id) override { calls += "cancel " + std::to_string(id) + " "; }

    std::vector<cadrell::RenderSpec> submitted;
    std::map<int, RenderJobStatus> status;
    std::string calls;
};

std::string probe(const std::string& path, const std::string& entries) {
    std::string out = commandOutput("ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=" +
                                    entries + " -of csv=p=0 '" + path + "'");
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

// Luma PSNR of the first frames of a movie against a reference.
double psnr(const std::string& path, const std::string& reference, int frames) {
    const std::string out = commandOutput("ffmpeg -v info -i '" + path + "' -i '" + reference +
                                          "' -frames:v " + std::to_string(frames) +
                                          " -lavfi '[0:v][1:v]psnr' -f null - 2>&1");
    std::smatch m;
    if (!std::regex_search(out, m, std::regex("PSNR y:([0-9.]+|inf)"))) return 0;
    return m[1] == "inf" ? 100 : std::stod(m[1]);
}

std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> out;
    std::error_code ignored;
    for (const auto& e : fs::directory_iterator(folder, ignored)) out.push_back(e.path().filename().string());
    return out;
}

bool anyPartial(const std::string& folder) {
    for (const std::string& name : namesIn(folder))
        if (name.find(".partial") != std::string::npos) return true;
    return false;
}

ds::Json glowPlugins() {
    ds::Json value;
    std::string error;
    EXPECT_TRUE(ds::Json::parse(R"([{"plugin": "com.example.glow", "params": {"amount": 0.5}}])", value, error));
    return value;
}

using CompositeJob_t = QuorApp::CompositeJob;

class CompositeDriver : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(cq::gpu::ensureRunning()) << cq::gpu::lastError();
        vg_ = cq::gpu::createVgContext();
        ASSERT_NE(vg_, nullptr);
        clip_ = new ScratchFolder;
        const std::string command = "ffmpeg -v error -y -f lavfi -i testsrc=size=320x180:rate=25 -t 2 -pix_fmt yuv420p "
                                    "-c:v libx264 -crf 12 '" + (*clip_ / "clip.mp4") + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }
    static void TearDownTestSuite() {
        delete clip_;
        clip_ = nullptr;
        cq::gpu::deleteVgContext(vg_);
        vg_ = nullptr;
    }

    void SetUp() override {
        app = std::make_unique<QuorApp>(vg_, QuorOptions{}, false);
        app->clock = [this] { return clock.t; };
        app->documentOpened = true;
        app->compositeDriver.queue = &queue;
        app->compositePluginText = [](const cadrell::EffectStack&) { return std::string(); };
        media.video(clipPath(), 1, 25, 2, 320, 180);
        const CompositorServices known = media.services();
        app->compositor->services.pool = known.pool;
        app->compositor->services.probe = known.probe;
        app->compositor->services.indexOf = known.indexOf;
        app->compositor->services.applyStabilization = [this](Layer& layer) {
            layer.warning = stabilizationText;
            if (clipRenderPending) layer.renderState = 1;
        };
    }
    void TearDown() override { app.reset(); }

    static std::string clipPath() { return *clip_ / "clip.mp4"; }

    // One track "t1" with the clip over [0, frames) and plug-ins on the track.
    void setTimeline(std::int64_t frames = 10, int width = 320, int height = 180) {
        ds::Sequence s;
        s.width = width;
        s.height = height;
        s.rate = {25, 1};
        ds::Track t = test::trackOf("t1", {test::clipItem("c1", 0, frames, clipPath())});
        t.effects = glowPlugins();
        s.tracks = {t};
        app->document.live = std::move(s);
        ++app->document.revision;
    }

    CompositeJob_t* job(const std::string& key) {
        auto it = app->compositeJobs.find(key);
        return it == app->compositeJobs.end() ? nullptr : &it->second;
    }

    // Window frames 20 ms apart until `done` holds; false after 60 s.
    template <class Fn>
    bool runUntil(Fn&& done) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < until) {
            clock.t += 0.02;
            app->updateComposites();
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }
    // Frames until the user counts as resting (the span jobs may start).
    void rest() {
        for (int i = 0; i < 40; ++i) {
            clock.t += 0.02;
            app->updateComposites();
            if (!app->renderingCompositeKey.empty()) return;
        }
    }
    bool writing() const { return !app->renderingCompositeKey.empty(); }
    std::string folder() const { return cache / "effects"; }

    static inline NVGcontext* vg_ = nullptr;
    static inline ScratchFolder* clip_ = nullptr;
    ScratchFolder cache;
    FakeQueue queue{cache.path.string()};
    test::KnownMedia media;
    apptest::FakeClock clock;
    std::unique_ptr<QuorApp> app;
    std::string stabilizationText;
    bool clipRenderPending = false;
};


TEST_F(CompositeDriver, ASpanIsWrittenAsProResThenItsEffectsRenderIsLinkedUnderItsName) {
    setTimeline();
    app->playhead = 1000;  // away from the span: no viewer's frame
    LogLines log;
    ASSERT_TRUE(runUntil([&] { return job("t1#0") && job("t1#0")->state == 3; }));
    CompositeJob_t& j = *job("t1#0");
    EXPECT_EQ(probe(j.compositeFile, "codec_name,profile,width,height,r_frame_rate,nb_read_frames"),
              "prores,HQ,320,180,25/1,10");
    EXPECT_GT(psnr(j.compositeFile, clipPath(), 10), 30.0);
    EXPECT_FALSE(anyPartial(folder()));
    EXPECT_EQ(log.count("(ProRes 422 HQ) into " + j.compositeFile), 1);
    EXPECT_EQ(log.count("composite T1 t1#0: 10 frame(s) written"), 1);

    // The next frame asks the queue for its plug-ins over the composite.
    app->updateComposites();
    ASSERT_EQ(queue.submitted.size(), 1u);
    const cadrell::RenderSpec& asked = queue.submitted[0];
    EXPECT_EQ(asked.kind, cadrell::Effects);
    EXPECT_EQ(asked.source, j.compositeFile);
    EXPECT_EQ(asked.codec, cadrell::ProRes422HQ);
    EXPECT_EQ(asked.durationSec, 0.4);
    EXPECT_EQ(asked.effects, j.effectsKeyText);
    EXPECT_EQ(queue.calls, "front 7 ");
    EXPECT_EQ(j.jobId, 7);
    // The status line reads it with its queue job.
    const std::vector<CompositeInfo> shown = app->services.composites();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].label, "track T1");
    EXPECT_EQ(shown[0].jobId, 7);
    EXPECT_TRUE(shown[0].span);

    // Done: the made file is a hard link to the queue's output, the composite goes.
    const std::string output = cache / "render-output.mov";
    fs::copy_file(j.compositeFile, output);
    queue.status[7].state = 2;
    queue.status[7].output = output;
    app->updateComposites();
    EXPECT_EQ(j.state, 4);
    struct stat made {}, out {};
    ASSERT_EQ(::stat(j.finishedFile.c_str(), &made), 0);
    ASSERT_EQ(::stat(output.c_str(), &out), 0);
    EXPECT_EQ(made.st_ino, out.st_ino);
    EXPECT_NE(j.finishedFile, output);
    EXPECT_FALSE(fs::exists(j.compositeFile));
    EXPECT_EQ(app->compositeSpans["t1"].at(0).madeFile, j.finishedFile);

    // A made file deleted on disk is noticed within 5 s and made again.
    fs::remove(j.finishedFile);
    for (int i = 0; i < 260 && j.state == 4; ++i) {
        clock.t += 0.02;
        app->updateComposites();
    }
    EXPECT_NE(j.state, 4);
    EXPECT_EQ(log.count("composite T1 t1#0: its render is gone: made again"), 1);
}

TEST_F(CompositeDriver, ATrackOverAnotherKeepsItsAlphaInProRes4444) {
    setTimeline();
    ds::Track below = test::trackOf("t2", {test::clipItem("c2", 0, 10, clipPath())});
    app->document.live.tracks.push_back(below);
    ++app->document.revision;
    app->playhead = 1000;
    ASSERT_TRUE(runUntil([&] { return job("t1#0") && job("t1#0")->state == 3; }));
    EXPECT_TRUE(job("t1#0")->alpha);
    EXPECT_EQ(probe(job("t1#0")->compositeFile, "codec_name,profile,nb_read_frames"), "prores,4444,10");
}

TEST_F(CompositeDriver, TheJobPutFirstStartsFirstAndClearingForgetsEveryJob) {
    setTimeline(600);  // spans 0-250, 250-500, 500-600
    app->playhead = 1000;
    app->nextCompositeKey = "t1#0";
    LogLines log;
    rest();
    EXPECT_EQ(app->renderingCompositeKey, "t1#0");
    EXPECT_EQ(app->nextCompositeKey, "");
    app->clearComposites("the renders cleared");
    EXPECT_EQ(log.count("composite t1#0 stopped (the renders cleared): written again after"), 1);
    EXPECT_TRUE(app->compositeJobs.empty());
    EXPECT_FALSE(anyPartial(folder()));
    // The next frame plans again, and the nearest span goes first.
    rest();
    EXPECT_EQ(app->compositeJobs.size(), 3u);
    EXPECT_EQ(app->renderingCompositeKey, "t1#500");
}

TEST_F(CompositeDriver, APictureNotMadeYetMakesTheJobWaitLoggedOncePerReason) {
    struct Case {
        const char* stabilization;
        bool clipRender;
        const char* wait;  // empty: the composite starts
    };
    const Case cases[] = {
        {"NOT STABILIZED", false, "the stabilized render of T1 c1"},
        {"NOT STABILIZED (FAILED) again", false, "the stabilized render of T1 c1"},
        {"NOT STABILIZED (FAILED)", false, ""},
        {"", true, "the effects render of T1 c1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stabilization);
        SetUp();
        stabilizationText = c.stabilization;
        clipRenderPending = c.clipRender;
        setTimeline();
        app->playhead = 1000;
        LogLines log;
        rest();
        rest();
        CompositeJob_t* j = job("t1#0");
        ASSERT_NE(j, nullptr);
        if (*c.wait) {
            EXPECT_FALSE(writing());
            EXPECT_EQ(j->state == 1 ? j->reason : "", c.wait);
            // Tried again after each plan, logged once.
            for (int i = 0; i < 150; ++i) {
                clock.t += 0.02;
                app->updateComposites();
            }
            EXPECT_EQ(log.count("composite T1 waits for " + std::string(c.wait)), 1);
        } else {
            EXPECT_TRUE(writing());
        }
        TearDown();
    }
}

TEST_F(CompositeDriver, TheViewersFrameGoesFirstAndIsOneFrame) {
    setTimeline(40);
    app->playhead = 1000;
    LogLines log;
    rest();
    ASSERT_EQ(app->renderingCompositeKey, "t1#0");
    // The playhead rests in the span: the span stops for its viewer's frame.
    app->playhead = 24;
    ASSERT_TRUE(runUntil([&] { return app->renderingCompositeKey == "t1@24"; }));
    EXPECT_EQ(log.count("composite t1#0 stopped (the viewer's frame first): written again after"), 1);
    EXPECT_EQ(log.count("composite T1: the viewer's frame 24 first (its span 0-40 not made)"), 1);
    EXPECT_EQ(log.count("composite T1 (the viewer's frame): 1 frame(s) 320x180 from 24"), 1);
    EXPECT_EQ(job("t1#0")->state, 2);
    ASSERT_TRUE(runUntil([&] { return job("t1@24")->state == 3; }));
    EXPECT_EQ(probe(job("t1@24")->compositeFile, "nb_read_frames"), "1");

    // Its effects render jumps the queue.
    app->updateComposites();
    ASSERT_EQ(queue.submitted.size(), 1u);
    EXPECT_EQ(queue.submitted[0].timeA, 40);
    EXPECT_EQ(queue.submitted[0].timeB, 24);
    EXPECT_EQ(queue.calls, "pause front 7 preempt 7 0.75 resume ");
    // While its plug-ins run no span starts.
    for (int i = 0; i < 30; ++i) {
        clock.t += 0.02;
        app->updateComposites();
    }
    EXPECT_FALSE(writing());
    // Resting on: one viewer's frame for the span, logged once.
    int viewerJobs = 0;
    for (const auto& [key, j] : app->compositeJobs) viewerJobs += j.frame >= 0;
    EXPECT_EQ(viewerJobs, 1);
    EXPECT_EQ(log.count("the viewer's frame 24 first"), 1);
}

TEST_F(CompositeDriver, PlaybackStopsTheCompositeAndDeletesItsPartial) {
    setTimeline(200);
    app->playhead = 1000;
    rest();
    ASSERT_TRUE(writing());
    ASSERT_TRUE(anyPartial(folder()));
    bool playing = true;
    app->services.audioPlaying = [&] { return playing; };
    LogLines log;
    app->updateComposites();
    EXPECT_FALSE(writing());
    EXPECT_EQ(log.count("composite t1#0 stopped (playback): written again after"), 1);
    EXPECT_FALSE(anyPartial(folder()));
    EXPECT_EQ(job("t1#0")->state, 2);
    EXPECT_EQ(job("t1#0")->progress, -1);
    // Nothing starts while it plays; after, it starts again.
    for (int i = 0; i < 40; ++i) {
        clock.t += 0.02;
        app->updateComposites();
    }
    EXPECT_FALSE(writing());
    playing = false;
    rest();
    EXPECT_TRUE(writing());
}

TEST_F(CompositeDriver, WhatHoldsTheRendersBackStopsTheCompositeWithItsReason) {
    struct Case {
        const char* reason;
        void (*hold)(QuorApp&);
    };
    const Case cases[] = {
        {"paused (MCP's renders pause: renders resume)",
         [](QuorApp& a) { a.services.mcpPausedRenders = [] { return true; }; }},
        {"playback", [](QuorApp& a) { a.play.pending = true; }},
        {"the window not in front (dormant)", [](QuorApp& a) { a.memory.dormant = true; }},
        {"the memory's hard limit (stopped)", [](QuorApp& a) { a.memory.stopped = true; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        SetUp();
        setTimeline(200);
        app->playhead = 1000;
        rest();
        ASSERT_TRUE(writing());
        LogLines log;
        c.hold(*app);
        app->updateComposites();
        EXPECT_FALSE(writing());
        EXPECT_EQ(log.count("composite t1#0 stopped (" + std::string(c.reason) + "): written again after"), 1);
        EXPECT_FALSE(anyPartial(folder()));
        TearDown();
    }
}

TEST_F(CompositeDriver, AtTheSoftMemoryLimitSpansWaitButTheViewersFrameDoesNot) {
    setTimeline(40);
    app->memory.low = true;
    app->playhead = 1000;
    rest();
    EXPECT_FALSE(writing());
    app->playhead = 10;
    ASSERT_TRUE(runUntil([&] { return writing(); }));
    EXPECT_EQ(app->renderingCompositeKey, "t1@10");
}

TEST_F(CompositeDriver, ACacheThatCannotBeWrittenFailsTheJobAndLeavesNothing) {
    // "effects" is a file: no folder, no movie can be made under it.
    std::ofstream(folder()) << "x";
    setTimeline();
    app->playhead = 1000;
    LogLines log;
    ASSERT_TRUE(runUntil([&] { return job("t1#0") && job("t1#0")->state == 5; }));
    EXPECT_FALSE(job("t1#0")->reason.empty());
    EXPECT_EQ(log.count("render: composite T1: " + job("t1#0")->reason), 1);
    EXPECT_FALSE(writing());
    EXPECT_EQ(namesIn(cache.path.string()), std::vector<std::string>{"effects"});
}

TEST_F(CompositeDriver, AWrittenCompositeThatCannotBeMovedIntoPlaceFailsAndItsPartialGoes) {
    setTimeline();
    app->playhead = 1000;
    rest();
    ASSERT_TRUE(writing());
    // A folder under the composite's name: the rename cannot replace it.
    fs::create_directories(job("t1#0")->compositeFile + "/inside");
    ASSERT_TRUE(runUntil([&] { return job("t1#0")->state == 5; }));
    EXPECT_EQ(job("t1#0")->reason.rfind("cannot keep " + job("t1#0")->compositeFile + ": ", 0), 0u);
    EXPECT_FALSE(anyPartial(folder()));
}

TEST_F(CompositeDriver, EffectsRendersTakeTheirCodecFromTheWidthAndAlpha) {
    struct Case {
        int width;
        bool alpha;
        int codec;
    };
    const Case cases[] = {{1920, false, cadrell::ProRes422HQ}, {1280, false, cadrell::ProRes422HQ},
                          {1080, false, cadrell::HevcMain10AllIntra}, {1366, false, cadrell::HevcMain10AllIntra},
                          {1080, true, cadrell::ProRes4444}};
    const std::string written = cache / "written.mov";
    std::ofstream(written) << "x";
    for (const Case& c : cases) {
        setTimeline(10, c.width, 720);
        CompositeJob_t& j = app->compositeJobs["t1#0"];
        j.owner = "t1";
        j.name = "V1";
        j.end = 10;
        j.state = 3;
        j.jobId = -1;
        j.alpha = c.alpha;
        j.compositeFile = written;
        compositeEffectsStep(*app, clock.t);
        ASSERT_FALSE(queue.submitted.empty());
        EXPECT_EQ(queue.submitted.back().codec, c.codec) << c.width << (c.alpha ? " alpha" : "");
        EXPECT_EQ(queue.submitted.back().maxSize, c.width);
    }
    // The composite gone before its render was asked: it is written again.
    CompositeJob_t& j = app->compositeJobs["t1#0"];
    j.jobId = -1;
    j.compositeFile = cache / "gone.mov";
    compositeEffectsStep(*app, clock.t);
    EXPECT_EQ(j.state, 2);
}

TEST_F(CompositeDriver, AMadeFileDamagedOnDiskIsDrawnWithoutACrash) {
    setTimeline();
    app->playhead = 1000;
    rest();
    app->stopComposite("the test");
    CompositeJob_t& j = *job("t1#0");
    j.state = 4;
    j.finishedFile = cache / "damaged.mov";
    std::ofstream(j.finishedFile) << std::string(4096, 'x');
    media.video(j.finishedFile, 1, 25, 0.4, 320, 180);  // known as a movie, damaged since
    app->rebuildCompositeSpans();
    std::vector<std::vector<Layer>> frames;
    for (std::int64_t f = 0; f < 3; ++f)
        frames.push_back(app->compositor->compositeFrame(app->document.live, {}, app->cadrellItems, f, true, true, true));
    bool showsMade = false;
    for (const Layer& layer : frames[0]) showsMade = showsMade || layer.mediaPath == j.finishedFile;
    EXPECT_TRUE(showsMade);
    Exporter::Settings settings;
    settings.path = cache / "out.mp4";
    settings.sound = 0;
    settings.width = 320;
    settings.height = 180;
    settings.frameCount = 3;
    Exporter movie(vg_, settings, std::move(frames), nullptr);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (movie.state() == 0 && std::chrono::steady_clock::now() < until) {
        movie.step(30);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_NE(movie.state(), 0);
}

TEST(CompositePartialPath, IsTheJobsOwnAndKeepsShortPathsWhole) {
    const std::string pid = std::to_string(::getpid());
    EXPECT_EQ(compositePartialPath("/c/composite-t1-00.mov", 3), "/c/composite-t1-00.partial-" + pid + "-3.mov");
    EXPECT_NE(compositePartialPath("/c/a.mov", 3), compositePartialPath("/c/a.mov", 4));
    EXPECT_EQ(compositePartialPath("a", 1), "a.partial-" + pid + "-1.mov");
}

}  // namespace
}  // namespace quor
