// The sequence viewer playing 60 s of a 1080p 25 fps timeline of three
// H.264 layers (the upper two at 50 % opacity) in real time on llvmpipe
// (8 threads): per 60 Hz tick the frame engine's set-up, the frame's layers
// and the viewer's picture, with the play statistics counting the frames
// dropped (goal: none) and the composite's time per frame (goal: within a
// frame's 40 ms). The peer is libavfilter's overlay of the same three
// sources through the ffmpeg command line, timed per frame in the same run.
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
#include "quor/viewer/play_stats.h"

namespace {

namespace ds = dravkit::sequence;

constexpr double kSeconds = 60, kFps = 25;
constexpr int kViewerWidth = 960, kViewerHeight = 540, kLayers = 3;

const std::vector<std::string>& movies() {
    static const std::vector<std::string> paths = [] {
        static const char* const kSources[kLayers] = {"testsrc2", "smptehdbars", "mandelbrot"};
        std::vector<std::string> out;
        for (int k = 0; k < kLayers; ++k) {
            const std::string made = madeMedia(
                std::string("cq-bench-seqviewer-60s-") + kSources[k] + ".mp4",
                std::string("-f lavfi -i ") + kSources[k] +
                    "=size=1920x1080:rate=25 -t 60 -c:v libx264 -preset veryfast -g 25 -bf 3 -b:v 10M -pix_fmt yuv420p");
            if (made.empty()) return std::vector<std::string>{};
            out.push_back(made);
        }
        return out;
    }();
    return paths;
}

// Left by the playing run for the ratio printed at the end.
double compositeMsPerFrame = 0, droppedPerMinute = 0;

NVGcontext* vg() {
    static NVGcontext* context = cq::gpu::ensureRunning() ? cq::gpu::createVgContext() : nullptr;
    return context;
}

// A pool that knows the clips without reading them, and a timeline of three tracks.
struct Playing {
    cadrell::MediaPool pool{cadrell::MediaPool::Services{}, cadrell::MediaPool::Config{}, {}};
    std::vector<std::int32_t> indices;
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
        for (const std::string& path : movies()) indices.push_back(pool.addRemoved(path, true, info, {}));
        quor::CompositorServices s;
        s.pool = &pool;
        s.probe = s.indexOf = [this](const std::string& p) {
            for (std::size_t k = 0; k < movies().size(); ++k)
                if (movies()[k] == p) return indices[k];
            return -1;
        };
        s.makeEngine = quor::frameEngineOn(vg());
        compositor = std::make_unique<quor::Compositor>(std::move(s));
        compositor->useGpu(vg());
        for (int k = 0; k < kLayers; ++k) {
            ds::Item item;
            item.id = "clip" + std::to_string(k);
            item.start = 0;
            item.duration = std::int64_t(kSeconds * kFps);
            item.clip.source.path = movies()[std::size_t(k)];
            item.clip.opacity = k == 0 ? 1.0 : 0.5;
            ds::Track track;
            track.id = "t" + std::to_string(k);
            track.items.push_back(item);
            // The sequence's first track is the top one.
            timeline.tracks.insert(timeline.tracks.begin(), track);
        }
        timeline.width = 1920;
        timeline.height = 1080;
        timeline.rate.num = 25;
        timeline.rate.den = 1;
    }
};

double secondsSince(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

void BM_SequenceViewerPlays(benchmark::State& state) {
    if (movies().empty()) return state.SkipWithError("the test files could not be made");
    if (!vg()) return state.SkipWithError(cq::gpu::lastError().c_str());
    double compositeMs = 0, worstMs = 0, frames = 0, dropped = 0, shown = 0;
    for (auto _ : state) {
        Playing p;
        quor::Compositor& c = *p.compositor;
        quor::PlayStats stats;
        const auto began = std::chrono::steady_clock::now();
        for (int tick = 0;; ++tick) {
            const double playhead = secondsSince(began);
            if (playhead >= kSeconds - 0.1) break;
            const std::int64_t frame = std::int64_t(std::floor(playhead * kFps));
            const auto t0 = std::chrono::steady_clock::now();
            c.beginFrame();
            c.syncEngine(p.timeline, "", p.items, playhead, true, kViewerWidth);
            const std::vector<quor::Layer> layers = c.compositeFrame(p.timeline, "", p.items, frame, true, false, true);
            nvgBeginFrame(vg(), kViewerWidth, kViewerHeight, 1);
            const bool made =
                c.producePicture(layers, {0, 0, float(kViewerWidth), float(kViewerHeight)}, 1920, 1, true);
            nvgCancelFrame(vg());
            cq::gpu::submitFrame();
            const double ms = secondsSince(t0) * 1000;
            compositeMs += ms;
            worstMs = std::max(worstMs, ms);
            ++frames;
            stats.update(true, frame, made, 1, kFps, secondsSince(began));
            std::this_thread::sleep_until(began + std::chrono::microseconds(std::int64_t((tick + 1) * 1e6 / 60)));
        }
        shown = stats.shownCount();
        dropped = stats.droppedCount();
        stats.update(false, 0, false, 1, kFps, secondsSince(began));
        c.syncEngine(p.timeline, "", p.items, kSeconds, false, kViewerWidth);
    }
    compositeMsPerFrame = frames > 0 ? compositeMs / frames : 0;
    droppedPerMinute = dropped * 60 / kSeconds;
    state.counters["composite_ms_per_frame"] = compositeMsPerFrame;
    state.counters["worst_composite_ms"] = worstMs;
    state.counters["dropped_per_minute"] = droppedPerMinute;
    state.counters["shown"] = shown;
}

// libavfilter's overlay of the same sources, the upper two at 50 %, scaled
// to the viewer's size: every frame of the minute as fast as it goes.
void BM_AvfilterOverlay(benchmark::State& state) {
    if (movies().empty()) return state.SkipWithError("the test files could not be made");
    const std::vector<std::string>& m = movies();
    const std::string command =
        "ffmpeg -nostdin -v error -i " + m[0] + " -i " + m[1] + " -i " + m[2] +
        " -filter_complex \"[1]format=yuva420p,colorchannelmixer=aa=0.5[b];[2]format=yuva420p,"
        "colorchannelmixer=aa=0.5[c];[0][b]overlay[x];[x][c]overlay,scale=" +
        std::to_string(kViewerWidth) + ":" + std::to_string(kViewerHeight) + "\" -pix_fmt rgba -f null -";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) state.SkipWithError("ffmpeg failed");
}

}  // namespace

BENCHMARK(BM_SequenceViewerPlays)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_AvfilterOverlay)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3)->ReportAggregatesOnly(true);

int main(int argc, char** argv) {
    MedianReporter reporter;
    runOnLlvmpipe(argc, argv, reporter);
    const double peer = reporter.medians["BM_AvfilterOverlay/"] / (kSeconds * kFps);
    std::printf("\n60 s of three 1080p layers, the viewer's composite : libavfilter overlay: %.2f ms : %.2f ms a frame, "
                "ratio %.2f (goal: within 40 ms); PlayStats drops %.1f a minute (goal: 0)\n",
                compositeMsPerFrame, peer, peer > 0 ? compositeMsPerFrame / peer : 0.0, droppedPerMinute);
    benchmark::Shutdown();
    return 0;
}
