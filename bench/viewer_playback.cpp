// The viewer playing 10 s of a 1080p H.264 clip in real time on llvmpipe
// (8 threads): per 60 Hz tick the frame engine's set-up, the frame's layers
// and the viewer's picture, timed on the UI thread, with the frames after
// the first second whose picture was not the exact one counted late (the
// goals: within 16.7 ms, none late). Then the engine's decoding with the
// playhead following its pictures as fast as they come, against the ffmpeg
// command line decoding and scaling the clip to the viewer's size.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "cadrell/media_pool.h"
#include "compat/nanovg/nanovg.h"
#include "cq/gpu/gpu.h"
#include "cq/gpu/vg_context.h"
#include "dravkit/sequence/records.h"
#include "made_media.h"
#include "median_reporter.h"
#include "quor/cadrell/cadrell_items.h"
#include "quor/compositor/compositor.h"

namespace {

namespace ds = dravkit::sequence;

constexpr double kSeconds = 10;
constexpr int kViewerWidth = 960, kViewerHeight = 540;

const std::string& movie() {
    static const std::string path =
        madeMedia("cq-bench-viewer-10s-h264.mp4",
                  "-f lavfi -i testsrc2=size=1920x1080:rate=25:duration=10 -c:v libx264 -preset veryfast -g 25 "
                  "-bf 3 -b:v 12M -pix_fmt yuv420p");
    return path;
}

NVGcontext* vg() {
    static NVGcontext* context = cq::gpu::ensureRunning() ? cq::gpu::createVgContext() : nullptr;
    return context;
}

// A pool that knows the clip without reading it, and a timeline of it.
struct Playing {
    cadrell::MediaPool pool{cadrell::MediaPool::Services{}, cadrell::MediaPool::Config{}, {}};
    std::int32_t index = -1;
    ds::Sequence timeline;
    quor::CadrellItems items;
    std::unique_ptr<quor::Compositor> compositor;

    Playing() {
        quor::sound::MediaInfo info;
        info.width = 1920;
        info.height = 1080;
        info.frameDuration = 1;
        info.frameScale = 25;
        info.durationSeconds = kSeconds;
        index = pool.addRemoved(movie(), true, info, {});
        quor::CompositorServices s;
        s.pool = &pool;
        s.probe = s.indexOf = [this](const std::string& p) { return p == movie() ? index : -1; };
        s.makeEngine = quor::frameEngineOn(vg());
        compositor = std::make_unique<quor::Compositor>(std::move(s));
        compositor->useGpu(vg());
        ds::Item item;
        item.id = "clip";
        item.start = 0;
        item.duration = std::int64_t(kSeconds * 25);
        item.clip.source.path = movie();
        ds::Track track;
        track.id = "t1";
        track.items.push_back(item);
        timeline.tracks.push_back(track);
        timeline.width = 1920;
        timeline.height = 1080;
        timeline.rate.num = 25;
        timeline.rate.den = 1;
    }
};

void BM_ViewerPlayback(benchmark::State& state) {
    if (movie().empty()) return state.SkipWithError("the test file could not be made");
    if (!vg()) return state.SkipWithError(cq::gpu::lastError().c_str());
    double late = 0, frames = 0, uiMs = 0, worstMs = 0;
    std::vector<double> steady;  // UI times after the first second
    for (auto _ : state) {
        Playing p;
        quor::Compositor& c = *p.compositor;
        const auto began = std::chrono::steady_clock::now();
        for (int tick = 0;; ++tick) {
            const double playhead = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
            if (playhead >= kSeconds - 0.1) break;
            const auto t0 = std::chrono::steady_clock::now();
            c.beginFrame();
            c.syncEngine(p.timeline, "", p.items, playhead, true, kViewerWidth);
            const std::vector<quor::Layer> layers =
                c.compositeFrame(p.timeline, "", p.items, std::int64_t(std::floor(playhead * 25)), true, false, true);
            nvgBeginFrame(vg(), kViewerWidth, kViewerHeight, 1);
            c.producePicture(layers, {0, 0, float(kViewerWidth), float(kViewerHeight)}, 1920, 1, true);
            nvgCancelFrame(vg());
            cq::gpu::submitFrame();
            const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
            uiMs += ms;
            ++frames;
            if (playhead >= 1) {
                worstMs = std::max(worstMs, ms);
                steady.push_back(ms);
                if (!c.frameExact) ++late;
            }
            std::this_thread::sleep_until(began + std::chrono::microseconds(std::int64_t((tick + 1) * 1e6 / 60)));
        }
        c.syncEngine(p.timeline, "", p.items, kSeconds, false, kViewerWidth);
    }
    state.counters["ui_ms_per_frame"] = frames > 0 ? uiMs / frames : 0;
    state.counters["worst_ui_ms_after_1s"] = worstMs;
    std::sort(steady.begin(), steady.end());
    state.counters["p95_ui_ms_after_1s"] = steady.empty() ? 0 : steady[steady.size() * 95 / 100];
    state.counters["over_16.7ms_after_1s"] =
        double(steady.end() - std::upper_bound(steady.begin(), steady.end(), 1000.0 / 60));
    state.counters["late_after_1s"] = late;
    state.counters["frames"] = frames;
}

// The engine's pictures at the viewer's size, the playhead moved to each new
// one as soon as it is there: the time to decode the whole clip.
void BM_EngineDecodesTheClip(benchmark::State& state) {
    if (movie().empty()) return state.SkipWithError("the test file could not be made");
    if (!vg()) return state.SkipWithError(cq::gpu::lastError().c_str());
    for (auto _ : state) {
        auto engine = quor::frameEngineOn(vg())(quor::EngineSettings{kViewerWidth, 1.5, 256, true, {}});
        auto clip = engine->clip(1, movie(), 0, 0, kSeconds, 0, false, 1, false);
        double shown = 0;
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (shown < kSeconds - 0.05 && clip->state() != 3 && std::chrono::steady_clock::now() < limit) {
            engine->setPlayhead(shown);
            clip->frameAt(shown + 1.0 / 25);
            if (clip->shownTime() > shown) shown = clip->shownTime();
            else std::this_thread::sleep_for(std::chrono::microseconds(200));
            cq::gpu::submitFrame();
        }
        if (shown < kSeconds - 0.05) state.SkipWithError("the engine did not reach the clip's end");
    }
}

void BM_FfmpegDecodesAndScales(benchmark::State& state) {
    if (movie().empty()) return state.SkipWithError("the test file could not be made");
    const std::string command = "ffmpeg -nostdin -v error -i " + movie() + " -vf scale=" +
                                std::to_string(kViewerWidth) + ":" + std::to_string(kViewerHeight) +
                                " -pix_fmt rgba -f null -";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) state.SkipWithError("ffmpeg failed");
}

}  // namespace

BENCHMARK(BM_ViewerPlayback)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_EngineDecodesTheClip)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_FfmpegDecodesAndScales)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3)->ReportAggregatesOnly(true);

int main(int argc, char** argv) {
    MedianReporter reporter;
    runOnLlvmpipe(argc, argv, reporter);
    const double ours = reporter.medians["BM_EngineDecodesTheClip/"];
    const double peer = reporter.medians["BM_FfmpegDecodesAndScales/"];
    std::printf("\n10 s of 1080p H.264 to %d px, frame engine : ffmpeg command line: %.0f ms : %.0f ms, ratio %.2f\n",
                kViewerWidth, ours, peer, peer > 0 ? ours / peer : 0.0);
    benchmark::Shutdown();
    return 0;
}
